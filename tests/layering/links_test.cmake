# Fails when a library links, directly or through others, a library of a
# folder it may not use or Qt from a Qt-free folder, or a window library links
# another window's library.
# -DGRAPH=<file written at configure time by link_graph.cmake>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/rules.cmake)
include(${GRAPH})

# Everything reachable from start through the lists named <prefix><item>.
function(reach start prefix out)
  set(seen "")
  set(todo ${${prefix}${start}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST seen)
      list(APPEND seen ${next})
      list(APPEND todo ${${prefix}${next}})
    endif()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(target IN LISTS GRAPH_TARGETS)
  layer_of("${FOLDER_${target}}/" folder)
  if(folder STREQUAL "")
    continue()
  endif()
  reach(${target} LINKS_ reached)  # libraries and imported targets
  # A library may link what the folders it may use may link, down to the bottom.
  reach(${folder} ALLOW_ allowed)
  foreach(dep IN LISTS reached)
    layer_of("${FOLDER_${dep}}/" used)
    if(NOT used STREQUAL "" AND NOT used STREQUAL folder AND NOT used IN_LIST allowed)
      list(APPEND failures "${target} (${folder}) links ${dep} (${used})")
    endif()
    if(folder IN_LIST QT_FREE AND dep MATCHES "^Qt6::")
      list(APPEND failures "${target} (${folder}) links ${dep}: ${folder} is Qt-free")
    endif()
    if(target IN_LIST WINDOW_LIBRARIES AND dep IN_LIST WINDOW_LIBRARIES)
      list(APPEND failures "window library ${target} links window library ${dep}")
    endif()
  endforeach()
endforeach()
layering_report("${failures}" links)
