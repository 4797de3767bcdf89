// Scales the 256-pixel icon down to the sizes the hicolor icon theme keeps:
//   icon-sizes SOURCE.png OUTPUT-DIR SIZE...
// writes OUTPUT-DIR/<SIZE>x<SIZE>/quillion.png for each size.
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: icon-sizes SOURCE.png OUTPUT-DIR SIZE...\n");
    return 2;
  }
  const QImage source(QString::fromLocal8Bit(argv[1]));
  if (source.isNull()) {
    std::fprintf(stderr, "icon-sizes: cannot read %s\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QString dir = QStringLiteral("%1/%2x%2").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    const QImage scaled = source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (size <= 0 || !QDir().mkpath(dir) || !scaled.save(dir + QStringLiteral("/quillion.png"), "PNG")) {
      std::fprintf(stderr, "icon-sizes: cannot write the %s-pixel icon\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
