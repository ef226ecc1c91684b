#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QTextStream>

#include <optional>

// The lines --version prints under the program's name and version, the same in all three programs.
inline constexpr char kLicenceNotice[] =
    "Copyright (C) 2026 Tellora developers\n"
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// -h/--help and -v/--version, the same in all three programs. Not addHelpOption(): its --help-all
// lists Qt's own options, which these programs do not take.
struct HelpAndVersion
{
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and the licence.")};

    explicit HelpAndVersion(QCommandLineParser& parser)
    {
        parser.addOption(help);
        parser.addOption(version);
    }
};

// A companion program's command line, read before any display is opened so that --help and
// --version answer in a terminal without one. The companions take no arguments: anything else is
// refused with one line and the usage, status 2. A lone "--" names nothing; a program that acts as
// soon as it starts refuses it too (refuseBareSeparator). Returns the exit status when the start
// is done with, nullopt when the program is to run.
inline std::optional<int> answerCompanionOptions(int argc, char** argv, const QString& name,
                                                 const QString& description, bool refuseBareSeparator)
{
    if (argc <= 1)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(TELLORA_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const HelpAndVersion standard(parser);
    const QCommandLineOption& help = standard.help;
    const QCommandLineOption& version = standard.version;
    QString usage = parser.helpText();
    usage.replace(QCoreApplication::arguments().constFirst(), name);

    QString error;
    if (!parser.parse(QCoreApplication::arguments()))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst());
    else if (!parser.isSet(help) && !parser.isSet(version) && refuseBareSeparator)
        error = QStringLiteral("unexpected argument '--'");
    if (!error.isEmpty()) {
        QTextStream(stderr) << name << ": " << error << '\n' << usage;
        return 2;
    }
    if (parser.isSet(help)) {
        QTextStream(stdout) << usage;
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << name << ' ' << TELLORA_VERSION << '\n' << kLicenceNotice;
        return 0;
    }
    return std::nullopt;
}
