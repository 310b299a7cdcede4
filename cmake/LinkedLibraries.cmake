# SPDX-License-Identifier: Apache-2.0
# What the build links that it does not make itself, so that a test can hold
# THIRD-PARTY to it.
#
# qvl_write_linked_libraries(FILE) writes one line per library, "NAME TARGET":
# NAME is an imported target (with the imported targets it links in turn, when
# it is visible from the top-level directory), the file name of a library
# linked by its path, or a plain library name such as "dl"; TARGET is the first
# target of this build found to link it. Call it when every target exists,
# deferred to the end of the top-level directory.
function(qvl_write_linked_libraries file)
  set(targets "")
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(made DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${made})
    list(APPEND folders ${below})
  endwhile()

  set(seen "")
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    set(items "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      get_target_property(direct ${target} LINK_LIBRARIES)
      if(direct)
        list(APPEND items ${direct})
      endif()
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND items ${interface})
    endif()
    # The items, and those of the imported targets among them.
    while(items)
      list(POP_FRONT items item)
      string(GENEX_STRIP "${item}" item)
      if(item STREQUAL "" OR item MATCHES "^-")
        continue()
      endif()
      set(name ${item})
      if(TARGET ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
          set(item ${aliased})
        endif()
        get_target_property(imported ${item} IMPORTED)
        if(NOT imported)
          continue() # made here: its own links are listed with it
        endif()
        set(name ${item})
        # Only the targets among what it links: its files are its own.
        get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
        foreach(next IN LISTS more)
          string(GENEX_STRIP "${next}" next)
          if(next AND TARGET ${next})
            list(APPEND items ${next})
          endif()
        endforeach()
      elseif(item MATCHES "^/")
        get_filename_component(name ${item} NAME)
      endif()
      if(NOT name IN_LIST seen)
        list(APPEND seen ${name})
        string(APPEND lines "${name} ${target}\n")
      endif()
    endwhile()
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()
