#pragma once

#include <juce_core/juce_core.h>

/*
    Folder and path services that many parts of the engine share. None of them locks anything but
    the installation folder text; all are safe from any thread except the audio thread (they touch
    the file system).
*/

/**
    The data folder (shows, presets, macros, fixture library) as text ending with "/". The folder and
    its parents are created when missing; a folder that cannot be created is reported in the log and
    its path returned all the same, so later file operations in it fail. Empty text when there is no
    data folder at all (no override and no home folder).
*/
juce::String dataFolderPath();

/** The installation folder text set at start-up (setBaseFolderPath); empty before that. */
juce::String baseFolderPath();

/** Sets the installation folder text that baseFolderPath() returns. Called once at start-up. */
void setBaseFolderPath (const juce::String& path);

/**
    True when the file system reports an entry (a file, a folder or anything else) at the path.
    A relative path counts from the current folder; an empty path gives false.
*/
bool fileExists (const juce::String& path);

/**
    Turns a path into its comparison key, in place: every backslash becomes "/" and every ASCII
    upper-case letter lower case; every other byte, non-ASCII ones included, stays as it is. Paths
    of any length are handled. Linux file names are case-sensitive, so the result is a key for
    comparing and looking up names, never a path to open.
*/
void normalisePath (juce::String& path);

/**
    The names of the visible subfolders directly inside a folder whose names contain the filter
    (case-sensitive; an empty filter takes every name), sorted by name ignoring case: code point by
    code point after upper-casing each one, a name that begins another coming first (names equal
    but for case keep a byte order among themselves). Hidden entries (names beginning with ".") and
    files are left out; a folder that does not exist gives no names.
*/
juce::StringArray listSubfolderNames (const juce::String& folderPath, const juce::String& filter);
