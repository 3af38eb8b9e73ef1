# The layers of src/, lowest first.  Each layer is one static library that
# links only the layers below it, so a call from a lower package up into a
# higher one fails the link, and cmake/CheckLayers.cmake (a test) fails on an
# #include that reaches up a layer.
#
#   layer        packages (paths under src/, without extension)
#   -----------  ----------------------------------------------------------
#   foundation   std_output compat utils input_sources versions
#   inspection   java2il be st/languages st/inspection_configuration
#                st/message_attributes st/logging st/output_paths
#                st/lister_utils st/a st/expected_statistics st/entities
#                st/trees st/syntax_trees st/inspection_startup
#   database     db
#   report       st (every st package not listed under inspection)
#   programs     programs (one executable per src/programs/<name>)
#
# A file belongs to the layer of the longest entry that is its path or a
# folder above it: st/languages.cpp is inspection, st/a/lexical_analysis.cpp
# is inspection (under st/a), st/message_tables.cpp is report (under st).
set(TRINDLE_LAYERS foundation inspection database report programs)
set(TRINDLE_LAYER_foundation std_output compat utils input_sources versions)
set(TRINDLE_LAYER_inspection
    java2il be
    st/languages st/inspection_configuration st/message_attributes st/logging
    st/output_paths st/lister_utils st/a st/expected_statistics
    st/entities st/trees st/syntax_trees
    st/inspection_startup)
set(TRINDLE_LAYER_database db)
set(TRINDLE_LAYER_report st)
set(TRINDLE_LAYER_programs programs)

# Sets `out` to the layer of `path` (relative to src/ or tests/; a trailing
# "_test" of the file name is ignored), or to "" when no entry covers it.
function(trindle_layer_of path out)
  string(REGEX REPLACE "\\.[^./]*$" "" package "${path}")
  string(REGEX REPLACE "_test$" "" package "${package}")
  set(found "")
  set(found_length -1)
  foreach(layer IN LISTS TRINDLE_LAYERS)
    foreach(entry IN LISTS TRINDLE_LAYER_${layer})
      string(LENGTH "${entry}" length)
      string(LENGTH "${package}" package_length)
      if(length GREATER found_length)
        if(package STREQUAL entry)
          set(found ${layer})
          set(found_length ${length})
        elseif(package_length GREATER length)
          string(SUBSTRING "${package}" 0 ${length} head)
          string(SUBSTRING "${package}" ${length} 1 next)
          if(head STREQUAL entry AND next STREQUAL "/")
            set(found ${layer})
            set(found_length ${length})
          endif()
        endif()
      endif()
    endforeach()
  endforeach()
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
      message(FATAL_ERROR "${f} belongs to no layer: add its folder to cmake/Layers.cmake")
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
      target_include_directories(${layer} PUBLIC ${CMAKE_SOURCE_DIR}/src
                                                 ${CMAKE_BINARY_DIR}/generated)
      if(below)
        target_link_libraries(${layer} PUBLIC ${below})
      endif()
    else()
      add_library(${layer} INTERFACE)
      target_include_directories(${layer} INTERFACE ${CMAKE_SOURCE_DIR}/src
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
  # file with the XML tree parser (report).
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
      target_link_libraries(${program} PRIVATE report)
    endif()
  endforeach()
endfunction()
