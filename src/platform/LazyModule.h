#pragma once

#include <QString>
#include <QStringList>

// Our own libraries that start-up does not need (the on-device recognizer and the C libraries behind
// it) are built as modules and opened on first use, so the first frame never waits for them.
//
// A module is looked for next to the program (the build tree) and then in the installed layout of
// this OS. Once opened it stays open for the life of the process: objects it made may outlive any
// caller. Opening is thread-safe and happens on the thread that first asks.
namespace LazyModule {

// Where modules are looked for, in order (this OS's layout, from the program's own directory).
QStringList directories();

// The path of the module named `name` (without prefix or suffix: "veduded-ondevice"), or empty when
// none of the directories holds it. A file check only: nothing is loaded.
QString find(const QString& name);

// Opens the module (once) with every symbol resolved at load, and returns its `symbol`. On failure
// returns nullptr and sets *error to the loader's own text (for logs and an alert's details).
void* resolve(const QString& name, const char* symbol, QString* error);

} // namespace LazyModule
