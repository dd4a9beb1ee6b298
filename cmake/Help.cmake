# The user manual: the chapters under docs/help plus the generated parameter reference,
# joined into one Markdown file beside the executable.
set(VELMONT_HELP_FILE ${VELMONT_PROGRAM_DIR}/Velmont_Help.md)
file(GLOB VELMONT_HELP_CHAPTERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/help/*.md)
list(SORT VELMONT_HELP_CHAPTERS)

add_custom_command(
    OUTPUT ${VELMONT_HELP_FILE}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${VELMONT_HELP_FILE} "-DCHAPTERS=${VELMONT_HELP_CHAPTERS}"
            -DREFERENCE=${VELMONT_PARAMETER_REFERENCE} -P ${CMAKE_SOURCE_DIR}/cmake/JoinHelp.cmake
    DEPENDS ${VELMONT_HELP_CHAPTERS} ${VELMONT_PARAMETER_REFERENCE} ${CMAKE_SOURCE_DIR}/cmake/JoinHelp.cmake
    COMMENT "Assembling the user manual"
    VERBATIM)
add_custom_target(velmont_help ALL DEPENDS ${VELMONT_HELP_FILE})

# The manual's pictures, taken from the program by tools/screens, go beside it.
file(GLOB VELMONT_HELP_IMAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/help/images/*.png)
file(COPY ${VELMONT_HELP_IMAGES} DESTINATION ${VELMONT_PROGRAM_DIR}/images)
