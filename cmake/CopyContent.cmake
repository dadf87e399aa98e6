# Copies the content folder beside the executable. A copy, not a link: the
# game writes into base/ (preferences, saves, caches) and must not change the
# source tree. An older build's link is replaced.
if(IS_SYMLINK "${DEST}")
  file(REMOVE "${DEST}")
endif()
file(COPY "${SOURCE}/" DESTINATION "${DEST}")
