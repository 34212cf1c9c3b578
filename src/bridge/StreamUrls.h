#pragma once

#include <QString>

// Stream addresses as the operator sees them.
namespace StreamUrls {

// The address with its password, if it has one, replaced by four dots ("rtsp://admin:••••@host/…").
// The rest stays exactly as typed. The user part ends at the last '@' before the host's path, the
// way the players read it, so a password that itself holds '@' is hidden whole.
QString masked(const QString& url);

}  // namespace StreamUrls
