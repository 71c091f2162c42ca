#pragma once

#include "schema.h"

// A step of the upgrade list (schema.cpp) that changes no table: every stored work-kind line with
// breakdown rows becomes what its rows add up to by the one rule (quantity × price cut to the yen,
// row by row). Versions that summed the rows before cutting kept some lines half a yen off their
// breakdown page; the estimates whose total changes are named in the context's notes.
void WorkKindLinesFromTheirRows(Transaction &t, const UpgradeContext &context);
// The objects stay as they were.
void SameObjects(SchemaObjects &objects);
