#include "gui/dialogs.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/machine_info.h"
#include "app/size_table.h"
#include "platform/machine.h"

namespace quillion {
namespace {

// Converts dialog units of a widget's font into pixels.
class DialogUnits {
 public:
  explicit DialogUnits(const QWidget* widget) {
    const QFontMetrics metrics(widget->font());
    baseX_ = std::max(metrics.averageCharWidth(), 1);
    baseY_ = std::max(metrics.height(), 1);
  }
  int X(int units) const { return units * baseX_ / 4; }
  int Y(int units) const { return units * baseY_ / 8; }
  QRect Rect(int x, int y, int w, int h) const { return {X(x), Y(y), X(w), Y(h)}; }

 private:
  int baseX_ = 1;
  int baseY_ = 1;
};

// Caption, system menu and a modal frame: no resizing, no minimise box.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The list of the twelve sizes, the first chosen.
QComboBox* SizeList(QWidget* parent) {
  auto* sizes = new QComboBox(parent);
  sizes->setObjectName(QStringLiteral("sizes"));
  for (const SizeEntry& entry : SizeTable) {
    sizes->addItem(QString::fromLatin1(entry.label.data(), static_cast<qsizetype>(entry.label.size())));
  }
  sizes->setCurrentIndex(0);
  sizes->setMaxVisibleItems(static_cast<int>(kSizeCount));
  return sizes;
}

// A black horizontal line.
QFrame* BlackRule(QWidget* parent) {
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::NoFrame);
  rule->setAutoFillBackground(true);
  QPalette black = rule->palette();
  black.setColor(QPalette::Window, Qt::black);
  rule->setPalette(black);
  return rule;
}

// The lines of the About box above the directory.
constexpr const char* kAboutLines[] = {
    "<b>Quillion</b>",
    "Version " QUILLION_VERSION,
    "Copyright (c) 2026 The Quillion developers",
    "Free software under the MIT licence.",
    "",
    "Computes pi to 16K ... 32M decimals",
    "and times every stage of the run.",
    "",
    "Gauss-Legendre arithmetic-geometric mean;",
    "products by a radix-8 real FFT;",
    "numbers kept in work files on disk.",
    "",
    "The digits go to pi_data.txt,",
    "the best times to pi_rec.dat, in",
};

// The directory in full, selectable so that it can be copied.
QLabel* DirectoryLabel(const QString& directory, QWidget* parent) {
  auto* place = new QLabel(directory, parent);
  place->setObjectName(QStringLiteral("directory"));
  place->setAlignment(Qt::AlignHCenter);
  place->setTextFormat(Qt::PlainText);
  place->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return place;
}

}  // namespace

SizeDialog::SizeDialog(QWidget* parent) : QDialog(parent, kDialogFlags) {
  setWindowTitle(QStringLiteral("Setting"));
  const DialogUnits du(this);

  // The layout in dialog units, widened and lengthened wherever a font needs
  // more room than the units give (a proportional font's text is wider than
  // its average character width suggests): every control is centred on the
  // dialog, and each keeps its distance to the one above.
  auto* text = new QLabel(QStringLiteral("Select digits of pi to be calculated."), this);
  text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  const QSize textHint = text->sizeHint();
  const int width = std::max(du.X(120), textHint.width() + 2 * du.X(4));
  const int centre = width / 2;
  const int textHeight = std::max(du.Y(8), textHint.height());
  text->setGeometry(0, du.Y(10), width, textHeight);
  const int lower = textHeight - du.Y(8);  // how much further down the rest goes

  sizes_ = SizeList(this);
  // The list is 40 units wide; a style whose arrow needs more gets it, centred.
  const int comboWidth = std::max(du.X(40), sizes_->sizeHint().width());
  const int comboTop = du.Y(25) + lower;
  sizes_->setGeometry(centre - comboWidth / 2, comboTop, comboWidth, sizes_->sizeHint().height());

  QFrame* rule = BlackRule(this);
  const int ruleTop = std::max(du.Y(50) + lower, sizes_->geometry().bottom() + 1 + du.Y(6));
  rule->setGeometry(centre - du.X(40), ruleTop, du.X(80), std::max(du.Y(1), 1));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  const int okWidth = std::max(du.X(32), ok->sizeHint().width());
  const int okHeight = std::max(du.Y(14), ok->sizeHint().height());
  ok->setGeometry(centre - okWidth / 2, ruleTop + du.Y(10), okWidth, okHeight);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  setFixedSize(width, std::max(du.Y(80), ok->geometry().bottom() + 1 + du.Y(6)));
  sizes_->setFocus();
}

std::int32_t SizeDialog::Choose() {
  if (exec() != QDialog::Accepted) return 0;
  return kSmallestSize + sizes_->currentIndex();
}

AboutDialog::AboutDialog(const QString& directory, QWidget* parent) : QDialog(parent, kDialogFlags) {
  setWindowTitle(QStringLiteral("About Quillion"));
  const DialogUnits du(this);
  auto* layout = new QVBoxLayout(this);
  const auto addLine = [&](const QString& text) {
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
  };
  for (const char* line : kAboutLines) addLine(QString::fromUtf8(line));
  layout->addWidget(DirectoryLabel(directory, this));
  // The machine the runs are timed on: the processor and the instruction-set
  // path of the transform and kernels.
  layout->addSpacing(du.Y(6));
  addLine(QString::fromStdString(ProcessorModel()));
  addLine(QStringLiteral("Instruction set: ") + QString::fromStdString(InstructionSetPath()));
  layout->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
  buttons->setCenterButtons(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  setFixedSize(std::max(du.X(170), layout->sizeHint().width()), std::max(du.Y(190), layout->sizeHint().height()));
}

HelpWindow::HelpWindow(const QString& directory, QWidget* parent) : QDialog(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Quillion Help"));
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(true);
  // The page names the directory between two markers; the installed copy
  // keeps the general wording there.
  QFile page(QStringLiteral(":/quillion/help.html"));
  QString html = page.open(QIODevice::ReadOnly) ? QString::fromUtf8(page.readAll()) : QString();
  static const QRegularExpression place(QStringLiteral("<!--directory-->.*<!--/directory-->"),
                                        QRegularExpression::DotMatchesEverythingOption);
  html.replace(place, QStringLiteral("<b>%1</b>").arg(directory.toHtmlEscaped()));
  browser_->setHtml(html);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  // The page reaches the window's edges; the Close button keeps the style's
  // margins from them.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
  const QStyle* look = style();
  buttons->setContentsMargins(look->pixelMetric(QStyle::PM_LayoutLeftMargin),
                              look->pixelMetric(QStyle::PM_LayoutTopMargin),
                              look->pixelMetric(QStyle::PM_LayoutRightMargin),
                              look->pixelMetric(QStyle::PM_LayoutBottomMargin));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
  resize(560, 620);
}

int CaptionRoom(const QMessageBox& box) {
  constexpr int kTitleBarButtons = 4;
  QFont bold = box.font();
  bold.setBold(true);
  const int buttonWidth = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  return QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleBarButtons * buttonWidth;
}

void FitCaption(QMessageBox& box) {
  // The box sets its own fixed size from its layout's minimum width when it
  // is shown: a row of that width below the rest makes the layout wide enough.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  grid->addItem(new QSpacerItem(CaptionRoom(box), 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

}  // namespace quillion
