tidewall_area(install
  SOURCES
    ${TW_SRC}/install/agent_hooks.cpp
    ${TW_SRC}/install/agent_status.cpp
    ${TW_SRC}/install/hook_home.cpp
    ${TW_SRC}/install/hook_manager.cpp
    ${TW_SRC}/install/pre_commit_hook.cpp
    ${TW_SRC}/install/settings_file.cpp
    ${TW_SRC}/install/skills.cpp
    ${TW_SRC}/install/uninstall.cpp
    ${TW_SRC}/install/engine_root.cpp
  DEPS tw_git tw_agent tw_stats)
