// Chromium in a window on a display, driven through the DevTools protocol over a pipe
// (--remote-debugging-pipe): the one connection on which the browser installs and launches web
// apps (the PWA domain), which ChromeDriver's does not carry. Its profile is a folder of its own,
// gone afterwards; what it writes outside the profile (an installed app's desktop file and
// icons) goes where `environment` puts HOME and the XDG folders.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

class BrowserPipe {
public:
    explicit BrowserPipe(const QStringList& environment);
    ~BrowserPipe();
    BrowserPipe(const BrowserPipe&) = delete;
    BrowserPipe& operator=(const BrowserPipe&) = delete;

    bool ok() const { return failed.isEmpty(); }
    // Why it could not be started, or the last command that failed, and why.
    QString failure() const { return failed; }
    QString profilePath() const { return profile.path(); }

    // A command to the browser, or, with `session`, to a target attached with flatten set; its
    // result. Whether it was carried out: ok() after it.
    QJsonObject call(
        const QString& method, const QJsonObject& params = {}, const QString& session = {});
    // Runs `expression` in an attached target's page; its value, as JSON.
    QJsonValue evaluate(const QString& session, const QString& expression);

private:
    QTemporaryDir profile;
    QString failed;
    pid_t pid = -1;
    int toBrowser = -1;
    int fromBrowser = -1;
    int lastId = 0;
    QByteArray pending; // what was read past the last message
};
