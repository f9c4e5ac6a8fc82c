# Build-wide rules that keep a fresh build cheap: `./dev test` builds the tree twice from
# nothing, on two cores in CI, so every second a translation unit or a link costs is paid
# hundreds of times over. Each rule applies to every target, so new folders need nothing.

include(CheckLinkerFlag)

# lld links our test executables, heavy with debug information, in about a third of GNU ld's
# time; gold is the fallback, GNU ld the last resort.
function(ic_choose_linker)
  foreach(linker lld gold)
    string(TOUPPER ${linker} name)
    check_linker_flag(CXX -fuse-ld=${linker} IC_LINKER_${name})
    if(IC_LINKER_${name})
      add_link_options(-fuse-ld=${linker})
      return()
    endif()
  endforeach()
endfunction()
