#pragma once

#include "tools/demohost/certificate.h"

#include <QtGlobal>

// Certificates made for a test run. A run without them proves nothing, so a certificate that
// cannot be made stops the test program.
namespace testcerts {

inline demohost::KeyAndCertificate make(const demohost::CertificateRequest& request) {
    std::string error;
    const auto made = demohost::makeCertificate(request, &error);
    if (!made)
        qFatal("certificate: %s", error.c_str());
    return *made;
}

// The authority a test trusts through CORVANE.PEM.
inline demohost::CertificateRequest authorityRequest() {
    demohost::CertificateRequest ca;
    ca.commonName = "Corvane Test Authority";
    ca.authority = true;
    return ca;
}

// A host certificate for this machine's loopback names (localhost, 127.0.0.1, ::1), signed by
// `issuer`.
inline demohost::CertificateRequest loopbackHostRequest(const demohost::KeyAndCertificate& issuer) {
    demohost::CertificateRequest host;
    host.dnsNames = {"localhost"};
    host.ipAddresses = {"127.0.0.1", "::1"};
    host.issuer = &issuer;
    return host;
}

} // namespace testcerts
