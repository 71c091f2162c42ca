#pragma once

#include "shell/issued_rows.h"
#include "store/issued_hash.h"

#include <QByteArray>
#include <QString>

class Store;

// The chain that makes a change of the archive noticed. Each record's 記録ハッシュ is the SHA-256
// of its fields (the bytes' SHA256 among them) and of the record before's 記録ハッシュ, so a record
// changed, removed, inserted or moved by hand no longer fits the records around it.
//
// Anyone who can write the file can also recompute every hash after a record they changed, and
// can cut the last records off: the chain alone cannot show either. On the office's server the
// records are sealed by the server with a key of its own (store/server_guards.h): there 検証 asks
// the server about them, and only the server's owner could recompute them. A 検証票 (the number of
// records and the last one's hash at a 検証, kept apart from the PC) can: a later 検証 against it
// finds that the record at its position no longer has its hash, or is gone.

// How many of the hash's 64 digits a person must type from a paper 検証票 (the README says why).
inline constexpr int SlipDigitsToType = 32;

// What a 検証票 holds: enough to tell later whether the chain still starts as it did then.
struct VerificationSlip {
    qint64 records = 0;   // the number of records at the 検証
    QString lastHash;     // the last record's 記録ハッシュ: all 64 digits, or the first ones typed from paper
    QString madeAt;       // when, ISO 8601 with the offset from UTC; empty when typed from paper
    QString pc;           // the PC and the person who made it
    QString person;
    QString lastRecord;   // the last record described: "記録 12（見積書 A-7、2026-05-30）"
};

// What 検証 found.
struct ChainCheck {
    qint64 records = 0;     // records read
    qint64 brokenAt = 0;    // the 記録ID where the chain breaks; 0 when it holds
    QString problem;        // what is wrong there, in the user's words; empty when it holds
    QString lastHash;       // 記録ハッシュ of the last record, to be written down and compared later
    QString lastRecord;     // that record described, for a 検証票
    // Against an earlier 検証票, when one was given.
    bool compared = false;
    QString slipProblem;    // how the chain differs from what the 検証票 says; empty when it starts the same
    QString slipName;       // the 検証票 named for the user: "2026年5月31日 17:00 の検証票（記録 12 件）"
    bool chainHolds() const { return brokenAt == 0 && problem.isEmpty(); }
    bool ok() const { return chainHolds() && slipProblem.isEmpty(); }
};
// Reads every record in order and checks its bytes against its SHA256, its fields against its
// 記録ハッシュ, its 前ハッシュ against the record before, and that the numbers run 1, 2, 3 ...
// without a gap. Stops at the first break. With an earlier 検証票, also checks that the chain
// still starts as it did then: there are at least as many records, and the record at the
// slip's position still has the slip's hash (all of it, or the digits the slip gives).
// Throws StoreError when the archive cannot be read.
ChainCheck VerifyIssuedChain(Store &store, const VerificationSlip *earlier = nullptr);
// The result for the user: "発行書類 1,234 件の記録はすべて正しくつながっています。…" or where it
// breaks and what differs from the 検証票.
QString ChainCheckText(const ChainCheck &check);
