# Headless services of the plug-in shell, built into the engine library: the settings file and the
# process-wide statics. They use juce_core, juce_events and juce_data_structures only.
target_sources(lumora_engine PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/GlobalStatics.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/Settings.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SettingsTable.cpp")
