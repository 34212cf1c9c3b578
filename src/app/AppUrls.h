#pragma once

#include <QString>

// Stream addresses in what the program writes for people to read (message log, session log,
// standard output): the camera's RTSP password stays in the configuration file and nowhere else.
namespace AppUrls {

// The address with the password of its user-info part taken out ("rtsp://admin@host/live" for
// "rtsp://admin:secret@host/live"); anything else is unchanged. Also for text that does not parse
// as a URL: whatever stands between "://" and the last '@' before the path counts as user info.
QString withoutPassword(const QString& url);
// The address as the screen shows it: a password replaced by four dots ("rtsp://admin:••••@host/…"),
// the rest exactly as typed.
QString masked(const QString& url);

}  // namespace AppUrls
