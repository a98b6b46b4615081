#pragma once
#include <QByteArray>
#include <QString>

// The update description the maker's server offers for this version: a JSON
// object with "version" (the newest update build number, a string or a
// number), "title" and "content".
struct UpdateInfo
{
    QString version;
    QString title;
    QString content;
};

enum UpdateCheckResult { UpdateCheckFailed = 0, UpdateUpToDate = 1, UpdateNewerExists = 2 };

// Fetches the description at `checkUrl` with HttpGet and compares its version
// with `buildNo`. A reply without the text "version" (also the empty reply of
// a failed request) fails without a log entry; a reply that is not a JSON
// object, lacks a member or has a version that is not a whole number fails
// with a U_10000 entry. The members read before such a failure stay in
// `info`.
UpdateCheckResult CheckForUpdate(const QString &checkUrl, int buildNo, UpdateInfo &info);
// The same on a reply already fetched (the server's text as it came).
UpdateCheckResult ReadUpdateReply(const QString &reply, int buildNo, UpdateInfo &info);

// The downloaded updater program and what proves it comes from the maker.
struct UpgraderLaunch
{
    QString exePath;        // the downloaded program
    QString signaturePath;  // its detached Ed25519 signature; empty: exePath + ".sig"
    QString publicKey;      // the maker's public key (32 bytes, Base64 or hex), from the settings
    bool cancelled = true;  // the download was not made or was cancelled
};

enum class UpgraderStart {
    NothingToStart,    // no downloaded program, or its download was cancelled
    Started,
    SignatureRejected, // missing or wrong signature, or no public key: not run
    StartFailed,
};

// Starts the downloaded updater, detached, in its own folder, but only when
// its detached signature (64 bytes, raw or Base64) verifies over the file's
// bytes with the public key. Otherwise it runs nothing and the caller tells
// the operator that a new version exists.
UpgraderStart StartUpgrader(const UpgraderLaunch &launch);

// The Ed25519 check used above (exposed for tests).
bool VerifyDetachedSignature(const QByteArray &data, const QByteArray &signature, const QString &publicKey);
