# The library graph, bottom to top (docs/architecture.md): what each folder's
# code may include and its libraries may link, besides the folder itself, the
# system, Qt and the other packages. tests/, bench/ and fuzz/ may use anything.
set(LAYER_FOLDERS
  platform nui geometry body ui sensors recording mesh bodytrack runtimes
  tracker/scene tracker/core tracker views/core views
  assessment/core assessment/ui report owas/core owas/charts owas/ui owas reba/core reba assess app studio)

set(LOW platform nui geometry)
set(ALLOW_platform "")
set(ALLOW_nui platform)
set(ALLOW_geometry "")
set(ALLOW_body nui geometry)
set(ALLOW_ui platform)
set(ALLOW_sensors nui platform)
set(ALLOW_recording nui platform)
set(ALLOW_mesh ${LOW})
set(ALLOW_bodytrack ${LOW} body)
set(ALLOW_runtimes ${LOW} body recording bodytrack)
set(ALLOW_tracker/scene ${LOW})
set(ALLOW_tracker/core ${LOW} sensors)
set(ALLOW_tracker ${LOW} sensors ui mesh tracker/scene tracker/core)
set(ALLOW_views/core ${LOW} sensors)
set(ALLOW_views ${LOW} sensors ui views/core)
set(ALLOW_assessment/core "")
set(ALLOW_assessment/ui ${LOW} assessment/core)
set(ALLOW_report ${LOW})
set(ALLOW_owas/core ${LOW} sensors tracker/core assessment/core)
set(ALLOW_owas/charts ${LOW} sensors tracker/core assessment/core owas/core report)
set(ALLOW_owas/ui ${LOW} assessment/core assessment/ui owas/core)
set(ALLOW_owas ${LOW} sensors ui tracker/core assessment/core assessment/ui report owas/core owas/charts owas/ui)
set(ALLOW_reba/core ${LOW} sensors tracker/core assessment/core)
set(ALLOW_reba ${LOW} sensors ui tracker/core assessment/core assessment/ui reba/core)
set(ALLOW_assess ${LOW} sensors recording tracker/core assessment/core report owas/core owas/charts reba/core)
set(ALLOW_studio ${LOW} recording ui)
set(ALLOW_app ${LOW} sensors recording ui mesh tracker/scene tracker/core tracker views/core views
  assessment/core assessment/ui report owas/core owas/charts owas/ui owas reba/core reba)

# Folders whose code and libraries do without Qt: the cores and the runtimes.
set(QT_FREE platform nui geometry body sensors recording mesh bodytrack runtimes tracker/core views/core assessment/core owas/core reba/core)

# The window libraries: none may link another (the main window hosts them all).
set(WINDOW_LIBRARIES posturion_tracker_ui posturion_views_ui posturion_owas_ui posturion_reba_ui)

# Prints each failure on its own line and fails with what was checked.
function(layering_report failures what)
  if(failures)
    list(REMOVE_DUPLICATES failures)
    foreach(failure IN LISTS failures)
      message(STATUS "layering: ${failure}")
    endforeach()
    list(LENGTH failures n)
    message(FATAL_ERROR "${n} ${what} against the library graph (tests/layering/rules.cmake)")
  endif()
endfunction()

# The folder a path inside the tree belongs to (the longest listed prefix), or
# empty for anything outside the listed folders.
function(layer_of path out)
  set(best "")
  foreach(folder IN LISTS LAYER_FOLDERS)
    string(LENGTH "${folder}" n)
    string(LENGTH "${best}" b)
    if(path MATCHES "^${folder}/" AND n GREATER b)
      set(best "${folder}")
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()
