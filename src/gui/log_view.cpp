#include "gui/log_view.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

namespace quillion {
namespace {

// The scroll code that a scroll bar action stands for.
std::int32_t CodeOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return kScrollLineBack;
    case QAbstractSlider::SliderSingleStepAdd: return kScrollLineForward;
    case QAbstractSlider::SliderPageStepSub: return kScrollPageBack;
    case QAbstractSlider::SliderPageStepAdd: return kScrollPageForward;
    case QAbstractSlider::SliderMove: return kScrollThumbDrag;
    case QAbstractSlider::SliderToMinimum: return kScrollToStart;
    case QAbstractSlider::SliderToMaximum: return kScrollToEnd;
    default: return kScrollEnd;
  }
}

}  // namespace

LogView::LogView(const ProgressLog& log, QWidget* parent) : QAbstractScrollArea(parent), log_(log) {
  TakeFont();

  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  viewport()->setPalette(palette);
  viewport()->setAutoFillBackground(true);
  setFrameShape(QFrame::NoFrame);

  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    const bool vertical = bar == verticalScrollBar();
    bar->setSingleStep(1);
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, bar, vertical](int action) { OnAction(bar, vertical, action); });
  }
  SyncScrollBars();
}

void LogView::TakeFont() {
  // Every attribute comes from the widget's font, so the painter, which fills
  // in what a font leaves unset from the widget's, draws exactly this font.
  QFont font = viewport()->font();
  font.setFamily(QStringLiteral("Courier"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // Columns of whole pixels: each character advances by its width rounded,
  // so that 80 columns are as wide as the page is laid out and a sideways
  // step moves the text by one character.
  const qreal advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
  const int charWidth = std::max(qRound(advance), 1);
  font.setLetterSpacing(QFont::AbsoluteSpacing, charWidth - advance);
  font_ = font;
  const QFontMetrics metrics(font_);
  ascent_ = metrics.ascent();
  scroll_.SetFontMetrics(charWidth, metrics.lineSpacing());
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  TakeFont();
  scroll_.Resize(viewport()->width(), viewport()->height());
  SyncScrollBars();
  viewport()->update();
}

void LogView::OnAction(QScrollBar* bar, bool vertical, int action) {
  // The bar has already moved its slider by its own idea of a step; the
  // change that counts is the one LogScroll allows, and the slider follows it.
  const std::int32_t code = CodeOf(action);
  const std::int32_t thumb = bar->sliderPosition();
  const std::int32_t change =
      vertical ? scroll_.ScrollVertically(code, thumb) : scroll_.ScrollHorizontally(code, thumb);
  bar->setSliderPosition(vertical ? scroll_.vScrollPos : scroll_.hScrollPos);
  if (change == 0) return;
  if (vertical) {
    viewport()->scroll(0, -change * scroll_.lineHeight);
  } else {
    viewport()->scroll(-change * scroll_.charWidth, 0);
  }
}

void LogView::SyncScrollBars() {
  horizontalScrollBar()->setRange(0, scroll_.hScrollMax);
  horizontalScrollBar()->setPageStep(LogScroll::kHorizontalPageChars);
  horizontalScrollBar()->setValue(scroll_.hScrollPos);
  verticalScrollBar()->setRange(0, scroll_.vScrollMax);
  verticalScrollBar()->setPageStep(std::max(1, scroll_.clientHeight / scroll_.lineHeight));
  verticalScrollBar()->setValue(scroll_.vScrollPos);
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  scroll_.Resize(viewport()->width(), viewport()->height());
  SyncScrollBars();
}

void LogView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setFont(font_);
  painter.setPen(Qt::black);
  const int left = scroll_.TextLeft();
  const int top = scroll_.TextTop();
  painter.setClipRect(QRect(0, 0, scroll_.clientWidth, scroll_.clientHeight).intersected(event->rect()));

  const std::string_view text = log_.Text();
  std::size_t start = 0;
  for (int line = 0; start < text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const int y = top + line * scroll_.lineHeight;
    if (y > event->rect().bottom()) break;
    if (y + scroll_.lineHeight >= event->rect().top() && end > start) {
      painter.drawText(QPoint(left, y + ascent_),
                       QString::fromUtf8(text.data() + start, static_cast<qsizetype>(end - start)));
    }
    start = end + 1;
  }
}

}  // namespace quillion
