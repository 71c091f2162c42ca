#pragma once

#include <QByteArray>
#include <QString>

struct PropertyList;
class Messenger;

// Reads 登録情報.csv from the data directory into BukkenList and BukkenCount. A missing or
// malformed file shows ERR24 and gives false; entries read before the fault keep their values.
bool ReadBukkenCsv(const QString &dataDir, PropertyList &list, Messenger &messenger);

// The same over the file's bytes, without a message (the reader itself, for tests and fuzzing).
bool ParseBukkenCsv(const QByteArray &bytes, PropertyList &list);

// Reads a small file whole: regular files only, opened without blocking, the limit checked
// before reading and at most limit + 1 bytes read. False for anything else (a FIFO, a device, a
// file beyond the limit, a read error), at once.
bool ReadBoundedFile(const QString &path, qint64 limit, QByteArray &bytes);

// The property list is a few kilobytes; a file beyond this is not one.
inline constexpr qint64 MaxBukkenCsvSize = 8 * 1024 * 1024;
