# What the Linux packages install: the program, its desktop entry, its icons
# in the hicolor theme, the software centre's page and the copyright file.
# The Debian package (top-level CMakeLists.txt, `make package`) adds the
# record that it came as a .deb, which the updater reads.
set(QF_LINUX ${CMAKE_CURRENT_SOURCE_DIR}/linux)
set(QF_ICONS ${CMAKE_CURRENT_SOURCE_DIR}/icons)

install(TARGETS quillfern-studio RUNTIME DESTINATION bin COMPONENT program)
install(FILES ${QF_LINUX}/app.quillfern.studio.desktop DESTINATION share/applications COMPONENT program)
install(FILES ${QF_LINUX}/app.quillfern.studio.metainfo.xml DESTINATION share/metainfo COMPONENT program)
install(FILES ${QF_LINUX}/copyright DESTINATION share/doc/quillfern-studio COMPONENT program)
foreach(size_file 32:icon-32.png 64:icon-64.png 128:icon-128.png 256:icon-128@2x.png 512:icon-512.png)
  string(REPLACE ":" ";" pair ${size_file})
  list(GET pair 0 size)
  list(GET pair 1 file)
  install(FILES ${QF_ICONS}/${file} DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME app.quillfern.studio.png COMPONENT program)
endforeach()
install(FILES ${QF_ICONS}/icon.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME app.quillfern.studio.svg COMPONENT program)
install(FILES ${QF_LINUX}/installed-as DESTINATION share/quillfern-studio COMPONENT deb)

# The changelog and the manual page go in compressed, as Debian keeps them.
set(QF_GZ ${CMAKE_CURRENT_BINARY_DIR}/linux)
add_custom_command(OUTPUT ${QF_GZ}/changelog.gz ${QF_GZ}/quillfern-studio.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QF_GZ}
  COMMAND gzip -9nc ${QF_LINUX}/changelog > ${QF_GZ}/changelog.gz
  COMMAND gzip -9nc ${QF_LINUX}/quillfern-studio.1 > ${QF_GZ}/quillfern-studio.1.gz
  DEPENDS ${QF_LINUX}/changelog ${QF_LINUX}/quillfern-studio.1
  VERBATIM)
add_custom_target(linux_docs ALL DEPENDS ${QF_GZ}/changelog.gz ${QF_GZ}/quillfern-studio.1.gz)
install(FILES ${QF_GZ}/changelog.gz DESTINATION share/doc/quillfern-studio COMPONENT program)
install(FILES ${QF_GZ}/quillfern-studio.1.gz DESTINATION share/man/man1 COMPONENT program)
