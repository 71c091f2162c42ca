#pragma once

#include <QString>

// The file name offered for an estimate's export: "見積書_<number>.<extension>", or "見積書.<extension>"
// without a number. Characters a file name cannot hold on this system or on a memory stick
// (/ \ : * ? " < > | and control characters) become "_", so "R8/012" offers "見積書_R8_012.pdf".
QString EstimateFileName(const QString &number, const QString &extension);
