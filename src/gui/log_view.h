// The log view: the progress log drawn in a fixed-pitch font of the widget's
// size, 4 pixels from the top-left corner, scrolled by whole lines and
// characters as the page of 42 lines of 80 columns that LogScroll describes.
// The font that is measured is the font that is drawn.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>

#include "app/log_scroll.h"
#include "app/progress_log.h"

class QScrollBar;

namespace quillion {

class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LogView(const ProgressLog& log, QWidget* parent = nullptr);

  const LogScroll& Scroll() const { return scroll_; }
  const ProgressLog& Log() const { return log_; }
  const QFont& LogFont() const { return font_; }

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The scroll positions belong to LogScroll; OnAction scrolls the view.
  void scrollContentsBy(int, int) override {}

 private:
  // Takes the widget's font, in a fixed pitch, as the log's, and lays the
  // page out in its metrics.
  void TakeFont();
  void OnAction(QScrollBar* bar, bool vertical, int action);
  void SyncScrollBars();

  const ProgressLog& log_;
  QFont font_;
  int ascent_ = 0;
  LogScroll scroll_;
};

}  // namespace quillion
