#pragma once

// What a TLS client of ours trusts: the system's certificate authorities, and any extra ones.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

// The default configuration, verifying the peer. With no extra authorities it is left to load the
// system's on demand; extra ones are added to the system's, never in their place.
QSslConfiguration trustingConfiguration(const QList<QSslCertificate>& extraCaCertificates);
