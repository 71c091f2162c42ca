#pragma once

#include "issued_chain.h"

#include <QByteArray>
#include <QString>
#include <optional>

class DrawTarget;
class PageSink;

// The 検証票: what a 検証 that held found (when, on which PC and by whom, how many records, the
// last record's hash), kept apart from the PC so that a later 検証 can tell whether the chain
// still starts as it did. Printed on one A4 page to be filed on paper, whose hash a person types
// back (the first SlipDigitsToType digits at least); or written as a small text file the program
// reads back whole.

// The slip of `check`, a 検証 that held, made now on this PC by this PC's person.
VerificationSlip MakeVerificationSlip(const ChainCheck &check);

// The file: UTF-8 text of "項目: 値" lines under a first line naming what it is, readable by a
// person as it stands.
QByteArray VerificationSlipFile(const VerificationSlip &slip);
// The name offered for the file: "検証票_20260531-1700_記録12件.txt".
QString VerificationSlipFileName(const VerificationSlip &slip);
// Writes the file whole or not at all. Throws OperationError.
void WriteVerificationSlip(const VerificationSlip &slip, const QString &path);
// Reads a file WriteVerificationSlip wrote. Throws OperationError saying what is wrong with it.
VerificationSlip ReadVerificationSlip(const QString &path);

// The number of records as typed from a paper slip ("1,234", full-width digits, "件" are
// forgiven); nothing, with the reason in `why`, when it is not a number of records.
std::optional<qint64> SlipRecordsTyped(const QString &typed, QString &why);
// The hash as typed from a paper slip: spaces and hyphens between the groups are dropped, capitals
// and full-width characters forgiven. At least the first SlipDigitsToType digits; nothing, with the
// reason in `why`, otherwise.
std::optional<QString> SlipHashTyped(const QString &typed, QString &why);

// The slip on one A4 portrait page.
void DrawVerificationSlip(const VerificationSlip &slip, DrawTarget &target);
// That page as a PDF, in memory.
QByteArray VerificationSlipPdf(const VerificationSlip &slip);
// Prints the page as one document. Throws PrintError; nothing is printed then.
void PrintVerificationSlip(const VerificationSlip &slip, PageSink &printer);
