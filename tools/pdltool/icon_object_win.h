// What show, set and restore share (icon_object_win.cpp): one object classified and
// read as the control panel's hosted mode does, the lines that describe its icons,
// and the dialog's Apply for one tab.
#pragma once

#include "common/record/appearance_context_win.h"
#include "shellext/readers_win.h"

#include <cstddef>
#include <string>

namespace pdltool {

// An object name as the shell can parse it: "::{...}" as given, a path made full
// and checked to be there. False, with the reason on stderr, for a Unix path or a
// file or folder that is not there.
bool ResolveObjectName(const char* command, const char* name, char* out, size_t cap);

class IconObject {
public:
    IconObject();
    ~IconObject();
    IconObject(const IconObject&) = delete;
    IconObject& operator=(const IconObject&) = delete;

    // Classifies and reads `name`; on failure says why on stderr, prefixed by the
    // command's name.
    // With json, "offered: no" is printed as a JSON object.
    bool Open(const char* command, const char* name, bool json = false);
    // Classifies `name` only, as the context-menu extension does; *offered says
    // whether the Appearance command is offered. False, saying why, when the
    // name cannot be resolved or the shell does not know it.
    bool Classify(const char* command, const char* name, bool* offered);
    // The name as resolved by the last Open or Classify.
    const char* Name() const { return name_; }
    pdl::AppearanceContext& Record() { return *ctx_; }
    const pdl::ReaderLocations& Where() const { return where_; }

private:
    // The record is there and the name resolved into name_.
    bool Resolve(const char* command, const char* name);

    char name_[260] = "";
    bool comInitialized_ = false;
    pdl::AppearanceContext* ctx_ = nullptr;
    pdl::ReaderLocations where_ = {};
};

void PrintIconFacts(const pdl::AppearanceContext& ctx, const pdl::ReaderLocations& where,
                    bool json = false);
// The lines show prints, as one text.
std::string IconFactsText(const pdl::AppearanceContext& ctx, const pdl::ReaderLocations& where);

// The dialog's Apply for one tab: the choice goes in with its change flag, the
// kind's writer runs, the desktop component hears of the change. Writer messages
// go to stderr. True when the writer reported success.
bool ApplyChoice(pdl::AppearanceContext& ctx, int tab, int choice);

} // namespace pdltool
