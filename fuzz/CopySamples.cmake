# Copies the sample content of the source tree into the corpus folders of
# the harnesses that read it: cmake -DSOURCE=<tree> -DCORPUS=<folder> -P.
set(_samples
  "image_tga:*.tga"
  "material:*.mat"
  "mesh:*.mesh"
  "mesh_rig:*.rig"
  "skeleton:*.skel"
  "keyframes:*.anim"
  "animlogic:*.alogic"
  "key_bindings:*.cfg"
  "controls_roundtrip:*.cfg"
  "translation:*.csv"
  "text_tokens:include/*.txt"
  "joint_file:*.joint"
  "ogg:*.ogg"
  "environment:*.env"
  "guy_file:*.guy")
foreach(entry IN LISTS _samples)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 harness)
  list(GET parts 1 pattern)
  file(GLOB_RECURSE files ${SOURCE}/data/base/${pattern} ${SOURCE}/tests/data/${pattern})
  # A sample's path becomes its corpus name, so equal names do not collide.
  foreach(file IN LISTS files)
    file(RELATIVE_PATH name ${SOURCE} ${file})
    string(REPLACE "/" "_" name "${name}")
    file(MAKE_DIRECTORY ${CORPUS}/${harness})
    file(COPY_FILE ${file} ${CORPUS}/${harness}/${name})
  endforeach()
  file(MAKE_DIRECTORY ${CORPUS}/${harness})
endforeach()
