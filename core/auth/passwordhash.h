#pragma once
#include <QString>

// Operator passwords are stored as Argon2id hashes (libsodium
// crypto_pwhash_str). A NULL or empty stored value means "no password": it
// accepts only the empty entry. Passwords are case-sensitive.

// The stored form of a typed password: the empty text for the empty
// password, else an Argon2id hash string. Raises std::runtime_error when the
// hash cannot be made (out of memory).
QString HashPassword(const QString &password);

// Whether `typed` is the password of the stored value. A stored value that is
// neither empty nor a hash of ours (typed in by hand) accepts nothing.
bool VerifyPassword(const QString &stored, const QString &typed);

// True for a stored value made by HashPassword from a non-empty password.
bool IsPasswordHash(const QString &stored);

// Initialises libsodium once for every caller; raises std::runtime_error
// when it cannot be initialised.
void RequireSodium();

// Tests only: hash with libsodium's minimum cost instead of the interactive
// one, so that a suite that stores many passwords stays quick. Verification
// reads the cost from the stored value either way.
void UseMinimumPasswordCostForTests(bool on);
