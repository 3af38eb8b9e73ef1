# One static library per top-level folder of src/ (programs/ excepted).
# Sources are picked up by glob, so adding a package needs no edit here.
set(TRINDLE_LIBRARY_ORDER std_output utils input_sources compat versions java2il be st db)

function(trindle_add_libraries)
  set(made "")
  foreach(name IN LISTS TRINDLE_LIBRARY_ORDER)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
    if(sources)
      add_library(${name} STATIC ${sources})
      target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src
                                                ${CMAKE_BINARY_DIR}/generated)
      set_target_properties(${name} PROPERTIES LINK_INTERFACE_MULTIPLICITY 3)
      list(APPEND made ${name})
    endif()
  endforeach()
  # The folders call each other both ways (the message model reads the
  # configuration, the configuration names message kinds), so every library
  # links every other; CMake allows such cycles between static libraries.
  foreach(name IN LISTS made)
    foreach(other IN LISTS made)
      if(NOT other STREQUAL name)
        target_link_libraries(${name} PUBLIC ${other})
      endif()
    endforeach()
  endforeach()
  if(TARGET utils)
    # The chart library leaves its option variables to the program (the chart
    # binding defines them).  A program that never draws a chart does not
    # pull that binding in, so the chart library is linked only where needed;
    # otherwise its unresolved option variables would fail the link.
    target_link_libraries(utils PUBLIC LibXml2::LibXml2 PkgConfig::LIBZIP
                                       -Wl,--as-needed ${GDC_LIBRARY} ${GD_LIBRARY} m)
  endif()
  set(TRINDLE_LIBRARIES ${made} PARENT_SCOPE)
endfunction()
