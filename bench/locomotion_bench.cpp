// Locomotion frames: arc-teleport aiming and the idle core, turning and teleport.
