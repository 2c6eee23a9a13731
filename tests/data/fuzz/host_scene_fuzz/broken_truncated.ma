//Maya ASCII 2025 scene
//Name: broken_truncated.ma
//Codeset: UTF-8
requires maya "2025";
currentUnit -l centimeter -a degree -t film;
fileInfo "application" "maya";
fileInfo "product" "Maya 2025";
fileInfo "version" "2025";
createNode transform -n "pCube1";
	rename -uid "5A1B2C3D-0000-4000-8000-000000000001";
	setAttr ".t" -type "double3" 0 0.5 0 ;
createNode mesh -n "pCubeShape1" -p "pCube1";
	rename -uid "5A1B2C3D-0000-4000-8000-000000000002";
	setAttr -k off ".v";
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr ".cuvs" -type "string" "map1";
createNode polyCube -n "polyCube1";
	rename -uid "5A1B2C3D-0000-4000-8000-000000000003";
	setAttr ".w" 2;
connectAttr "polyCube1.out" "pCubeSh