#pragma once

#include <juce_core/juce_core.h>

/*
    Where Lumora keeps its files on Linux. Each function reads the environment on every call, so a
    test may point the variables at a fresh folder; none of them creates anything. A function that
    cannot find its folder (no home folder at all) returns juce::File(). Safe from any thread except
    the audio thread, as long as nobody changes the environment meanwhile.

    An override variable that holds a relative path is taken relative to the current folder; an
    XDG variable that holds a relative path is ignored, as the XDG rules say.
*/
namespace platform
{

/** The user's home folder: $HOME, else the password database's entry. */
juce::File homeFolder();

/**
    The data folder (shows, presets, macros, fixture library): $LUMORA_DATA_DIR when set, else the
    documents folder + "/Lumora". The documents folder is $XDG_DOCUMENTS_DIR, else the one named in
    ~/.config/user-dirs.dirs, else ~/Documents.
*/
juce::File dataFolder();

/** The folder of the settings file: $LUMORA_CONFIG_DIR when set, else ~/.config/Lumora. */
juce::File configFolder();

/**
    The application data folder (the media library's default home): $LUMORA_APP_DATA_DIR when set,
    else $XDG_DATA_HOME/Lumora, else ~/.local/share/Lumora.
*/
juce::File appDataFolder();

/**
    The installation folder (factory presets, sample kits): $LUMORA_INSTALL_DIR when set, else
    installFolderForLibrary (loadedLibraryFile()).
*/
juce::File installFolder();

/**
    The installation folder that belongs to a library file:
    - inside a VST3 bundle (<name>.vst3/Contents/<arch>-linux/<name>.so): the bundle's
      Contents/Resources folder;
    - anywhere else (a VST2 .so in ~/.vst, or a program that links the engine): the folder
      "Lumora Resources" beside the file. Both VST2 variants, which install side by side, share it.
    juce::File() for juce::File().
*/
juce::File installFolderForLibrary (const juce::File& libraryFile);

/**
    The file of the loaded library that holds this code: the plug-in's .so in a plug-in, the
    program's own file when the engine is linked into a program.
*/
juce::File loadedLibraryFile();

} // namespace platform
