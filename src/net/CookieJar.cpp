/*
 * Creates a libcurl share that holds cookies and guards it with one mutex per kind of shared data,
 * which libcurl locks through the static callbacks.
 */
#include "net/CookieJar.h"

#include "net/Http.h"

namespace Http {

CookieJar::CookieJar()
    : m_share(curl_share_init()) {
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &CookieJar::lock);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &CookieJar::unlock);
    // libcurl hands this pointer to both callbacks, so the jar must stay at one address.
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CookieJar::~CookieJar() {
    curl_share_cleanup(m_share);
}

void CookieJar::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieJar*>(self)->m_locks.at(data).lock();
}

void CookieJar::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieJar*>(self)->m_locks.at(data).unlock();
}

std::shared_ptr<CookieJar> newCookieJar() {
    return std::make_shared<CookieJar>();
}

} // namespace Http
