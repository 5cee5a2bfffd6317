/*
 * Runs QtKeychain's asynchronous jobs as blocking calls behind the secret store interface. Each
 * operation builds a job on its own stack and passes it to RunJob, which spins a local event loop
 * until the job reports back or five seconds pass. InstallKeychainStore makes this the process's
 * secret store only after a probe read has been answered.
 */
#include "keychain_store.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <qt6keychain/keychain.h>

namespace fdapp {

namespace {

constexpr int kJobTimeoutMs = 5000;

// Runs a job until it finishes or the time-out passes; false on time-out.
bool RunJob(QKeychain::Job& job) {
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.start();
    // If the job finished inside start(), quit() has already run and a later exec() would wait out
    // the whole time-out.
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished;
}

}  // namespace

CKeychainStore::CKeychainStore(QString service) : service_(std::move(service)) {}

bool CKeychainStore::Store(const std::wstring& key, const std::wstring& secret) {
    QKeychain::WritePasswordJob job(service_);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdWString(key));
    job.setTextData(QString::fromStdWString(secret));
    return RunJob(job) && job.error() == QKeychain::NoError;
}

std::optional<std::wstring> CKeychainStore::Find(const std::wstring& key) {
    QKeychain::ReadPasswordJob job(service_);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdWString(key));
    if (!RunJob(job) || job.error() != QKeychain::NoError) return std::nullopt;
    return job.textData().toStdWString();
}

bool CKeychainStore::Erase(const std::wstring& key) {
    QKeychain::DeletePasswordJob job(service_);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdWString(key));
    if (!RunJob(job)) return false;
    // Erasing a key that is not there counts as success.
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

bool CKeychainStore::Available(const QString& service) {
    QKeychain::ReadPasswordJob job(service);
    job.setInsecureFallback(false);
    job.setKey(QStringLiteral("fleetdesk-probe"));
    if (!RunJob(job)) return false;
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

bool InstallKeychainStore() {
    if (!CKeychainStore::Available()) return false;
    COMMONSECRET_SetStore(std::make_shared<CKeychainStore>());
    return true;
}

}  // namespace fdapp
