#include "gui/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QCommandLineParser>

#include "app/work_directory.h"

namespace quillion {
namespace {

constexpr const char* kNoDisplay =
    "quillion: needs a display to open its window and found none; quillion-cli runs without one\n";

struct Options {
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Print this help and exit.")};
  QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Print the version and exit.")};
  QCommandLineOption directory{{QStringLiteral("C"), QStringLiteral("directory")},
                               QStringLiteral("Work in DIR: the runs, pi_data.txt and pi_rec.dat are there."),
                               QStringLiteral("DIR")};
  QCommandLineOption userData{QStringLiteral("user-data"),
                              QStringLiteral("Work in the user's data directory, $XDG_DATA_HOME/quillion "
                                             "(~/.local/share/quillion), created if need be. The desktop "
                                             "menu starts the program so.")};

  void AddTo(QCommandLineParser& parser) const {
    parser.setApplicationDescription(
        QStringLiteral("Computes pi to 16K ... 32M decimals in a window and times every stage.\n"
                       "Without -C or --user-data it works in the current directory.\n"
                       "Qt's own options (-platform, -style ...) are understood as well."));
    parser.addOptions({help, version, directory, userData});
    // Qt's own options are single-dash words (-reverse, -stylesheet): read
    // as bundles of letters they would hold -v or -h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  }
};

// Each byte of an argument as one character of the same code, so that a
// value (the DIR of -C) gives back its own bytes with toLatin1(), whatever
// they are, as the console program takes them. The options' names are ASCII
// and read the same either way.
QStringList ArgumentList(int argc, char** argv) {
  QStringList list;
  for (int i = 0; i < argc; ++i) list << QString::fromLatin1(argv[i]);
  if (list.isEmpty()) list << QStringLiteral("quillion");
  return list;
}

void Print(std::FILE* stream, const QString& text) { std::fputs(text.toLocal8Bit().constData(), stream); }

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Whether a platform Qt may use has a display to connect to: those named by
// -platform or QT_QPA_PLATFORM (a list such as "wayland;xcb" is tried in
// order; xcb needs DISPLAY, wayland WAYLAND_DISPLAY, the others such as
// offscreen none), else X or Wayland, whichever the session has.
bool DisplayNamed(const QStringList& arguments) {
  QString platforms = QString::fromLocal8Bit(std::getenv("QT_QPA_PLATFORM"));
  for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("-platform") || arguments[i] == QLatin1String("--platform")) {
      platforms = arguments[i + 1];
    }
  }
  if (platforms.isEmpty()) return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
  for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString name = entry.section(QLatin1Char(':'), 0, 0);
    if (name.startsWith(QLatin1String("xcb")) ? Set("DISPLAY")
        : name.startsWith(QLatin1String("wayland")) ? Set("WAYLAND_DISPLAY")
                                                    : true) {
      return true;
    }
  }
  return false;
}

// While the application object is created: a fatal message (the platform
// plugin could not open the display) becomes the one line and status 1; the
// messages before it (the plugin's complaints about the display) are held
// back, and let through once the application object exists.
struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString text;
};
QtMessageHandler previousHandler = nullptr;
QList<HeldMessage> heldMessages;

void NoDisplayHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs(kNoDisplay, stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  heldMessages.append({type, context.file, context.function, context.category, context.line, message});
}

void ReleaseHeldMessages() {
  qInstallMessageHandler(previousHandler);
  for (const HeldMessage& m : heldMessages) {
    const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(), m.category.constData());
    qt_message_output(m.type, context, m.text);
  }
  heldMessages.clear();
}

}  // namespace

QString WindowUsageText() {
  QCommandLineParser parser;
  Options().AddTo(parser);
  // The usage line names the program as it was called (or not at all before
  // the application object exists); it is always quillion here.
  QString text = parser.helpText();
  const qsizetype options = text.indexOf(QStringLiteral(" [options]"));
  if (text.startsWith(QStringLiteral("Usage: ")) && options > 0) text.replace(7, options - 7, QStringLiteral("quillion"));
  return text;
}

namespace {

// -C DIR (the argument's own bytes), else the user's data directory when
// asked for, else the current one; -C and the data directory are entered.
DirectoryChoice ChooseDirectory(const QCommandLineParser& parser, const Options& options) {
  DirectoryChoice choice;
  if (parser.isSet(options.directory)) {
    choice = EnterDirectory(parser.value(options.directory).toLatin1().toStdString());
  } else if (parser.isSet(options.userData)) {
    choice = PrepareUserDataDirectory(std::getenv("XDG_DATA_HOME"), HomeDirectory());
    if (choice.Ok()) choice = EnterDirectory(choice.path);
  } else {
    choice.path = CurrentDirectory();  // as ever, unchecked: a run reports what fails
  }
  return choice;
}

}  // namespace

WindowStart ReadCommandLine(int argc, char** argv) {
  WindowStart start;
  const auto endWith = [&start](int status) {
    start.exitStatus = status;
    return start;
  };
  const QStringList arguments = ArgumentList(argc, argv);
  QCommandLineParser parser;
  const Options options;
  options.AddTo(parser);
  // Unknown options may be Qt's own; they are judged once Qt has taken those.
  // Any other fault (a missing DIR) is one already.
  if (!parser.parse(arguments) && parser.unknownOptionNames().isEmpty()) {
    Print(stderr, QStringLiteral("quillion: %1\n\n%2").arg(parser.errorText(), WindowUsageText()));
    return endWith(2);
  }
  // Help and version are printed without a window, display or not.
  if (parser.isSet(options.help)) {
    Print(stdout, WindowUsageText());
    return endWith(0);
  }
  if (parser.isSet(options.version)) {
    std::printf("quillion %s\n", QUILLION_VERSION);
    return endWith(0);
  }
  const DirectoryChoice choice = ChooseDirectory(parser, options);
  if (!choice.Ok()) {
    std::fprintf(stderr, "quillion: %s\n", choice.error.c_str());  // the directory's own bytes
    return endWith(2);
  }
  start.directory = QString::fromStdString(choice.path);
  if (!DisplayNamed(arguments)) {
    std::fputs(kNoDisplay, stderr);
    return endWith(1);
  }
  previousHandler = qInstallMessageHandler(NoDisplayHandler);
  return start;
}

int FinishCommandLine(const QStringList& arguments) {
  ReleaseHeldMessages();
  QCommandLineParser parser;
  Options().AddTo(parser);
  if (parser.parse(arguments) && parser.positionalArguments().isEmpty()) return -1;
  const QString complaint = parser.positionalArguments().isEmpty()
                                ? parser.errorText()
                                : QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
  Print(stderr, QStringLiteral("quillion: %1\n\n%2").arg(complaint, WindowUsageText()));
  return 2;
}

}  // namespace quillion
