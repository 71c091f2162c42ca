#pragma once

#include <QByteArray>
#include <functional>

// Given the exact bytes of a document about to leave the program (for paper, the PDF of the very
// pages printed), before they are written or sent; an exception from it stops the output. The
// archive of issued documents is the one that listens.
using OutputRecorder = std::function<void(const QByteArray &bytes)>;
