# A host lists sources by loading and closing each. The source's own object
# and the framework must go again at dlclose, so the next opening starts from
# fresh statics: a unique symbol would pin its library for good.
foreach(lib IN LISTS LIBS)
  execute_process(COMMAND readelf -W --dyn-syms "${lib}"
                  OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read the symbols of ${lib}")
  endif()
  string(REGEX MATCHALL "UNIQUE[^\n]*" unique "${syms}")
  if(unique)
    message(FATAL_ERROR "${lib} has unique symbols: ${unique}")
  endif()
endforeach()
