#pragma once
// The command line of orvanta-decoder: FILEs to open.

#include <QString>
#include <QStringList>

namespace orv {

struct DecoderArguments {
    // The files to open, in the order given.
    QStringList Files;
    // The first option the program does not know; empty when there is none.
    QString UnknownOption;
};

// arguments: what the toolkit left after taking its own options, without the
// program's name. Every argument is a FILE, except that before "--" one that
// starts with "-" (a lone "-" aside) is an option; after "--" every one is a
// FILE. "--help" and "--version" are answered before a window exists.
DecoderArguments ParseDecoderArguments(const QStringList& arguments);

} // namespace orv
