// The settings conversions and LoadOptions over any text: conversions agree with one another, and
// LoadOptions gives an option state inside its ranges without writing the file.
#include "platform/NamedFormats.h"
#include "settings/Conversions.h"
#include "settings/Options.h"
#include "settings/SettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "FuzzSupport.h"

namespace {

// Checks how the readers of one text must relate. The rules are implications: a text that a reader
// refuses is no failure in itself, but one read as a number must be read by the boolean and
// equals-one readers too.
void checkConversions(const QString& text)
{
    const auto number = settingNumber(text);
    const auto boolean = settingBoolean(text);
    const auto one = settingEqualsOne(text);
    require(number == settingNumber(text), "settingNumber gives the same answer twice");
    if (number) {
        // A number is a number to every reader.
        require(boolean.has_value(), "a number reads as a boolean");
        require(one.has_value(), "a number reads as equals-one");
        if (*number != 0)
            require(*boolean, "a number that rounds to non-zero is true");
    }
    if (one) {
        require(boolean.has_value(), "an equals-one number reads as a boolean");
        // An empty optional compared with a value gives false, so this also fails when no number
        // was read.
        if (*one)
            require(number == std::int16_t(1) && *boolean, "equals one means the number 1, and true");
    }
    const auto time = settingTimeOfDay(text);
    if (time)
        require(time->isValid(), "a time of day read from the settings is valid");
    // The rule runs one way: what parseTimeOfDay accepts must give the same time above, but
    // settingTimeOfDay may accept more.
    if (const auto strict = parseTimeOfDay(text))
        require(time == strict, "a time in the stored forms means the same to the settings reader");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratchFile("settings.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    checkConversions(text);
    // Gives the checks single lines as well as the whole input; text without a newline is simply
    // checked twice.
    for (const QByteArray& line : bytes.split('\n'))
        checkConversions(QString::fromUtf8(line));

    // Rounding of any finite value taken from the first eight bytes.
    if (size >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        // NaN has to stay out, since it never equals itself and would fail the whole-number check.
        if (std::isfinite(value) && std::fabs(value) < 1e300) {
            const double rounded = roundHalfEven(value);
            require(rounded == std::floor(rounded), "rounding gives a whole number");
            // The bound includes 0.5 itself, which a tie such as 2.5 moves whichever way it goes.
            require(std::fabs(rounded - value) <= 0.5, "rounding moves by half at most");
        }
    }

    // The input as a hand-edited settings file: as it stands, or under [Options] when it has no section.
    const QByteArray ini = bytes.startsWith('[') ? bytes : QByteArray("[Options]\n") + bytes;
    {
        // The end of this block destroys the QFile, which flushes and closes it before
        // SettingsStore is given the same path.
        QFile file(scratchFile("settings.ini"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(ini);
    }
    const SettingsStore store(scratchFile("settings.ini"));
    const LoadedOptions loaded = LoadOptions(store);
    const OptionState& o = loaded.options;
    const std::int16_t m = o.IntervalMinutes;
    require(m == 5 || m == 10 || m == 15 || m == 30 || m == 60, "the interval is one of the table's");
    require(o.ChimeType <= 3, "a chime type above 3 becomes 2");
    require(int(o.ToolTipMode) >= 1 && int(o.ToolTipMode) <= 4, "the tooltip mode is 1 to 4");
    require(loaded.iconNumber >= 0 && loaded.iconNumber <= kIconCount, "the icon is one of the set, or none");
    require(!o.Muted, "LoadOptions never mutes");
    // The loop over lines saw keys and values together; here the values alone, as the store
    // returns them, go through the same checks.
    for (const QString& key : {Setting::SnoozeStart.key, Setting::SnoozeStop.key,
                               Setting::CustomChimeFile.key, Setting::ToolTip.key})
        checkConversions(store.ReadSetting(key, QString()));
    QFile after(scratchFile("settings.ini"));
    // Compares raw bytes, so even a rewrite that kept each value but changed spacing or order
    // would fail.
    require(after.open(QIODevice::ReadOnly) && after.readAll() == ini, "reading leaves the file as it was");
    return 0;
}
