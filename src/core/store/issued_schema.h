#pragma once

#include "schema.h"

// The archive of issued documents, added by one step of the upgrade list (schema.cpp): the table
// 発行書類 beside the estimates, its indexes for the search, and the triggers that refuse every
// change and deletion of a record on either engine.
void CreateIssuedDocumentsTable(Transaction &t, const UpgradeContext &context);
// The two triggers of a file's table (SQLite): the restore drops and makes them again around the
// one moment it renumbers records of a file that is not yet in use.
void CreateIssuedFileTriggers(Transaction &t);
// The previous version's objects with the table, its indexes and triggers added.
void AddIssuedDocumentObjects(SchemaObjects &objects);

// A later step: each record names the person who issued the document (担当者) beside the PC.
// The column is added at the end of the table (records made before have none, and keep their
// hashes), with an index the search reads the persons from (issued_documents.cpp says why).
void AddIssuedPersonColumn(Transaction &t, const UpgradeContext &context);
void AddIssuedPersonObjects(SchemaObjects &objects);
