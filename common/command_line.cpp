#include "common/command_line.h"

#include <algorithm>

namespace {

const OptionSpec* findOption(const std::vector<OptionSpec>& table, const QString& name) {
    const auto row =
        std::find_if(table.begin(), table.end(), [&](const OptionSpec& o) { return o.name == name; });
    return row == table.end() ? nullptr : &*row;
}

QString optionLabel(const OptionSpec& option) {
    return option.valueName.isEmpty() ? option.name : option.name + ' ' + option.valueName;
}

} // namespace

ParsedOptions parseOptions(const QStringList& arguments, const std::vector<OptionSpec>& table) {
    ParsedOptions parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (word == QLatin1String("--")) {
            parsed.positional += arguments.mid(i + 1);
            break;
        }
        if (!word.startsWith('-') || word == QLatin1String("-")) {
            parsed.positional.append(word);
            continue;
        }
        const qsizetype equals = word.startsWith(QLatin1String("--")) ? word.indexOf('=') : -1;
        const QString name = equals < 0 ? word : word.left(equals);
        const OptionSpec* option = findOption(table, name);
        if (option == nullptr) {
            if (word.startsWith(QLatin1String("--"))) {
                parsed.error = QStringLiteral("unknown option: ") + name;
                return parsed;
            }
            parsed.positional.append(word);
            continue;
        }
        QString value;
        if (option->valueName.isEmpty()) {
            if (equals >= 0) {
                parsed.error = name + QStringLiteral(" takes no value");
                return parsed;
            }
        } else if (equals >= 0) {
            value = word.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            parsed.error = name + QStringLiteral(" needs a value: ") + optionLabel(*option);
            return parsed;
        }
        option->take(value);
    }
    return parsed;
}

QString describeOptions(const std::vector<OptionSpec>& table) {
    qsizetype width = 0;
    for (const OptionSpec& option : table)
        width = std::max(width, optionLabel(option).size());
    QString text;
    for (const OptionSpec& option : table)
        text += QStringLiteral("  ") + optionLabel(option).leftJustified(width + 2) + option.help + '\n';
    return text;
}

QString versionLine(const QString& program) {
    const QString version = QStringLiteral(CORVANE_VERSION);
    return program == QLatin1String("corvane") ? program + ' ' + version
                                               : program + QStringLiteral(" (corvane) ") + version;
}

QString usageError(const QString& program, const QString& reason, const QString& usageLine) {
    return program + QStringLiteral(": ") + reason + '\n' + usageLine + QStringLiteral("\nTry '") + program +
           QStringLiteral(" --help' for more information.\n");
}
