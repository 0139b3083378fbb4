#pragma once

#include <QString>

#include <exception>

// The message as the error box shows it: a full stop is added when the last character's code
// is above that of "." (after a letter, a digit or "?", not after "!", ")", "," or ".").
QString withFullStop(const QString& message);

// The error box for an error that escaped an event handler: the application's title as
// caption, the stop icon, one OK. A silent abort shows nothing.
void showErrorReport(const std::exception& error);

// The text of the start-up failure box:
// "Exception <class> in module <program> at <address>.\n<message>[.]", and when the engine did
// not find the goods where their alias led, a line saying what command names their folder.
QString startupFailureText(const std::exception& error, const QString& programPath, quintptr address);

// Shows the start-up failure box, captioned "Application Error", for an error that stopped
// the window from being created.
void showStartupFailure(const std::exception& error, const QString& programPath);
