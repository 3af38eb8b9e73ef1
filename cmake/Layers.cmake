# The layers of src/, lowest first.  Each layer is one static library that
# links only the layers below it, so a call from a lower package up into a
# higher one fails the link, and cmake/CheckLayers.cmake (a test) fails on an
# #include that reaches up a layer.
#
# Each layer is a folder: src/<layer>/, and below it the namespace paths
# (st::languages is src/inspection/st/languages.hpp, st::message_tables
# src/report/st/message_tables.hpp).  Includes name the namespace path
# ("st/languages.hpp") through the layer's include directory, so a file's
# folder names its layer and its namespace, and an include does not.  The
# programs are src/programs/<name>/, included as "programs/<name>/...".
# Tests mirror the same tree under tests/<layer>/.
#
#   layer        namespace folders
#   -----------  ----------------------------------------------------------
#   foundation   std_output compat utils input_sources versions
#   inspection   java2il be st (languages, inspection_configuration,
#                message_attributes, logging, output_paths, page_paths,
#                lister_utils, a, expected_statistics, entities, trees,
#                syntax_trees, inspection_startup)
#   database     db
#   report       st (message tables, patterns and leveling, pages, listings,
#                annotations, program_startup, report_startup)
#   programs     programs (one executable per src/programs/<name>)
set(TRINDLE_LAYERS foundation inspection database report programs)

# Sets `out` to the layer of `path` (relative to src/ or tests/): its first
# folder when that names a layer, else "".
function(trindle_layer_of path out)
  string(REGEX REPLACE "/.*$" "" first "${path}")
  if(first STREQUAL path)
    set(first "")
  endif()
  list(FIND TRINDLE_LAYERS "${first}" rank)
  if(rank EQUAL -1)
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} "${first}" PARENT_SCOPE)
  endif()
endfunction()

# Sets `out` to the layer whose include directory holds `header` (a path as
# written in an #include) below `src`, or to "" when none does (generated
# headers, system headers).
function(trindle_layer_of_header src header out)
  set(found "")
  foreach(layer IN LISTS TRINDLE_LAYERS)
    if(EXISTS ${src}/${layer}/${header})
      set(found ${layer})
      break()
    endif()
  endforeach()
  if(found STREQUAL "" AND EXISTS ${src}/${header})
    trindle_layer_of(${header} found)
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Sets `out` to the position of `layer` in TRINDLE_LAYERS (0 = foundation).
function(trindle_layer_rank layer out)
  list(FIND TRINDLE_LAYERS "${layer}" rank)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# Sorts `files` (absolute paths under `root`) by layer into the variables
# <prefix>_<layer>.  A file that no entry covers stops the configuration, so
# a new folder is placed in a layer on purpose.
function(trindle_files_by_layer root files prefix)
  foreach(layer IN LISTS TRINDLE_LAYERS)
    set(${prefix}_${layer} "")
  endforeach()
  foreach(f IN LISTS ${files})
    file(RELATIVE_PATH rel ${root} ${f})
    trindle_layer_of(${rel} layer)
    if(layer STREQUAL "")
      message(FATAL_ERROR "${f} belongs to no layer: put it under a layer's folder (cmake/Layers.cmake)")
    endif()
    list(APPEND ${prefix}_${layer} ${f})
  endforeach()
  foreach(layer IN LISTS TRINDLE_LAYERS)
    set(${prefix}_${layer} ${${prefix}_${layer}} PARENT_SCOPE)
  endforeach()
endfunction()

# The layer libraries foundation, inspection, database and report.  A layer
# without sources yet (database, before src/db has any) is an interface
# library, so the chain foundation <- inspection <- database <- report holds.
function(trindle_add_layers)
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
  trindle_files_by_layer(${CMAKE_SOURCE_DIR}/src all_sources sources)
  set(below "")
  foreach(layer IN ITEMS foundation inspection database report)
    if(sources_${layer})
      add_library(${layer} STATIC ${sources_${layer}})
      target_include_directories(${layer} PUBLIC ${CMAKE_SOURCE_DIR}/src/${layer}
                                                 ${CMAKE_BINARY_DIR}/generated)
      if(below)
        target_link_libraries(${layer} PUBLIC ${below})
      endif()
    else()
      add_library(${layer} INTERFACE)
      target_include_directories(${layer} INTERFACE ${CMAKE_SOURCE_DIR}/src/${layer}
                                                    ${CMAKE_BINARY_DIR}/generated)
      if(below)
        target_link_libraries(${layer} INTERFACE ${below})
      endif()
    endif()
    set(below ${layer})
  endforeach()

  # External libraries, with the layer whose packages use them:
  # input_sources parses XML, utils::zip_files reads archives and
  # utils::gdchart draws charts (foundation); st::message_patterns reads its
  # file with the XML parser (report).
  # The chart library leaves its option variables to the program (the chart
  # binding defines them).  A program that never draws a chart does not pull
  # that binding in, so the chart library is linked only where needed;
  # otherwise its unresolved option variables would fail the link.
  target_link_libraries(foundation PRIVATE LibXml2::LibXml2 PkgConfig::LIBZIP
                                           -Wl,--as-needed ${GDC_LIBRARY} ${GD_LIBRARY} m)
  if(sources_report)
    target_link_libraries(report PRIVATE LibXml2::LibXml2)
  endif()
endfunction()

# The programs: src/programs/<name>/*.cpp or src/programs/<name>.cpp, each
# linking the report layer (and through it every layer below).
function(trindle_add_programs)
  file(GLOB entries CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/programs/*)
  foreach(entry IN LISTS entries)
    get_filename_component(program ${entry} NAME_WE)
    if(IS_DIRECTORY ${entry})
      file(GLOB_RECURSE program_sources CONFIGURE_DEPENDS ${entry}/*.cpp)
    elseif(entry MATCHES "\\.cpp$")
      set(program_sources ${entry})
    else()
      continue()
    endif()
    if(program_sources)
      add_executable(${program} ${program_sources})
      target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/src)
      target_link_libraries(${program} PRIVATE report)
    endif()
  endforeach()
endfunction()
