# Generates the non-English locales that the status tests set, into LOCALES_DIR, for machines
# that have none installed. A locale that cannot be made is left out; its tests then skip.
foreach(locale IN ITEMS de_DE ja_JP)
  if(NOT EXISTS ${LOCALES_DIR}/${locale}.UTF-8/LC_TIME)
    execute_process(
      COMMAND ${LOCALEDEF} -i ${locale} -f UTF-8 ${LOCALES_DIR}/${locale}.UTF-8
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  endif()
endforeach()
file(TOUCH ${LOCALES_DIR}/stamp)
