/*
 * Sorts the command-line words into files and the first unknown option.
 */
#include "arguments.h"

namespace orv {

DecoderArguments ParseDecoderArguments(const QStringList& arguments) {
    DecoderArguments parsed;
    bool options = true;
    for (const QString& arg : arguments) {
        if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (options && arg.size() > 1 && arg.startsWith(u'-')) {
            // Only the first unknown option is kept; later ones are dropped and never become
            // files.
            if (parsed.UnknownOption.isEmpty()) parsed.UnknownOption = arg;
        } else {
            parsed.Files << arg;
        }
    }
    return parsed;
}

} // namespace orv
