#pragma once

#include <QFunctionPointer>

// Code that needs a large system library which the first screen never uses
// (the PDF reader, the camera) is built as a library of its own and loaded the
// first time it is needed, so the application starts without those system
// libraries. Returns the exported function `function` of the application's
// library `name` ("tarvel-pdf" for tarvel-pdf.so), loading the library on the
// first call; null, with a warning, when it cannot be loaded. The library
// stays loaded.
QFunctionPointer onDemandFunction(const char *name, const char *function);
