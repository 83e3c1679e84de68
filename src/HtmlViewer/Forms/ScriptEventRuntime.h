#pragma once

// The form state reaches the script event runtime and its records through this header.

#include "HtmlViewer/Forms/ScriptEventRecords.h"
#include "HtmlViewer/Script/EventRuntime.h"
