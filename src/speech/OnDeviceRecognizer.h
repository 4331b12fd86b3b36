#pragma once

#include "speech/Transcriber.h"

#include <QString>
#include <memory>

// The on-device English recognizer as the rest of the program sees it. The recognizer itself
// (speech/ondevice: PocketSphinx with its BLAS, LAPACK and Fortran runtime) is a module opened on the
// first take that needs it, so start-up never loads those libraries.
namespace OnDeviceRecognizer {

// The module's file name without prefix or suffix, and its one entry point:
//   extern "C" Transcriber* veduded_ondevice_create(const QString& modelDirectory)
// returning a new recognizer owned by the caller.
inline constexpr char moduleName[] = "veduded-ondevice";
inline constexpr char factorySymbol[] = "veduded_ondevice_create";
using Factory = Transcriber* (*)(const QString& modelDirectory);

// Whether a take could be recognised here: the model files are present and so is the module
// (file checks only; nothing is loaded).
bool isAvailable();

// A recognizer for one take, opening the module on first use. When the module cannot be opened the
// recognizer it returns fails every take with the "not available" error, the loader's text as details.
std::unique_ptr<Transcriber> create();

} // namespace OnDeviceRecognizer
