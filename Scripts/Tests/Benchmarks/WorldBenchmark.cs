using System;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;

namespace GameBenchmarks
{
    // The living world's per-frame scripts: computer-driven characters with
    // their group controller and enemy spawners among tagged players, and
    // one car's drive model, anti-roll bars and wheel models; each against a
    // plain loop making the same engine calls.
    public static class WorldBenchmark
    {
        public const int Characters = 30;
        public const int Spawners = 3;

        static readonly List<Action> s_AIUpdates = new List<Action>();
        static readonly List<Action> s_CarUpdates = new List<Action>();
        static readonly List<Transform> s_Bodies = new List<Transform>();
        static readonly List<CharacterSystem> s_Characters = new List<CharacterSystem>();
        static readonly List<Transform> s_SpawnerPlaces = new List<Transform>();
        static readonly List<GameObject> s_Spawned = new List<GameObject>();
        static readonly float[] s_AttackTimes = new float[Characters];
        static CarControl s_Car;
        static Rigidbody s_CarBody;
        static Transform[] s_WheelModels;
        static float[] s_Spin = new float[4];

        static Action Message(Component component, string name)
        {
            MethodInfo method = component.GetType().GetMethod(
                name, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            return method != null ? (Action)Delegate.CreateDelegate(typeof(Action), component, method) : null;
        }

        static void Start(Component component)
        {
            Action start = Message(component, "Start");
            if (start != null)
                start();
        }

        // The characters stand around the origin among the tagged players the
        // caller made; the spawners' prefab slot holds an inactive template
        // and their cap is full, as in a running level.
        public static bool SetupAI()
        {
            var template = new GameObject("Spawned Enemy");
            template.SetActive(false);
            for (int i = 0; i < Characters; ++i)
            {
                var body = new GameObject("Enemy " + i);
                body.transform.position = new Vector3(-60 + 4 * (i % 10), 0, -8 + 8 * (i / 10));
                CharacterSystem character = body.AddComponent<CharacterSystem>();
                AICharacterController brain = body.AddComponent<AICharacterController>();
                brain.IdleSoundDelay = 1e9f;
                brain.LifeTime = 1e9f;
                Start(character);
                Start(brain);
                s_AIUpdates.Add(Message(character, "Update"));
                s_AIUpdates.Add(Message(brain, "Update"));
                s_Bodies.Add(body.transform);
                s_Characters.Add(character);
            }
            for (int i = 0; i < Spawners; ++i)
            {
                var place = new GameObject("Enemy Spawner " + i);
                place.transform.position = new Vector3(-60 + 20 * i, 0, 0);
                place.transform.localScale = new Vector3(20, 1, 20);
                EnemySpawner spawner = place.AddComponent<EnemySpawner>();
                spawner.Objectman = new[] { template };
                spawner.MaxObject = 0;
                Start(spawner);
                s_AIUpdates.Add(Message(spawner, "Update"));
                s_SpawnerPlaces.Add(place.transform);
            }
            AIGroupController group = new GameObject("AI").AddComponent<AIGroupController>();
            s_AIUpdates.Add(Message(group, "Update"));
            return !s_AIUpdates.Contains(null);
        }

        public static int AIFramesOurs(int frames)
        {
            for (int f = 0; f < frames; ++f)
                for (int i = 0; i < s_AIUpdates.Count; ++i)
                    s_AIUpdates[i]();
            return s_AIUpdates.Count;
        }

        static GameObject Nearest(Vector3 position, float range)
        {
            GameObject best = null;
            float bestDistance = float.MaxValue;
            foreach (GameObject found in GameObject.FindGameObjectsWithTag("Player"))
            {
                float d = Vector3.Distance(found.transform.position, position);
                if (d <= bestDistance && d <= range)
                {
                    best = found;
                    bestDistance = d;
                }
            }
            return best;
        }

        static readonly GameObject[] s_Targets = new GameObject[Characters];

        // A character searches only while it holds no target, and drops one
        // that got out of reach.
        static void Decide(int i, float factor, float now)
        {
            Transform body = s_Bodies[i];
            Vector3 position = body.position;
            GameObject target = s_Targets[i];
            if (target && Vector3.Distance(target.transform.position, position) > 20)
                target = null;
            else if (!target)
                target = Nearest(position, 20);
            s_Targets[i] = target;
            Vector3 goal = target ? target.transform.position : position;
            Vector3 dir = goal - position;
            if (dir != Vector3.zero)
            {
                Quaternion look = Quaternion.LookRotation(dir);
                look.x = 0;
                look.z = 0;
                body.rotation = Quaternion.Lerp(body.rotation, look, factor);
            }
            if (target && dir.magnitude <= 1 && now > s_AttackTimes[i] + 0.5f)
                s_AttackTimes[i] = now;
            s_Characters[i].MoveToPosition(goal);
        }

        // The same frame as a plain loop: each character's own update and
        // search, turn and move, once for itself and once more from the
        // group's list; each spawner's wake test and count.
        public static int AIFramesPeer(int frames)
        {
            for (int f = 0; f < frames; ++f)
            {
                float factor = 10 * Time.deltaTime, now = Time.time;
                for (int i = 0; i < Characters; ++i)
                {
                    s_Characters[i].UpdateFunction();
                    Physics.Raycast(s_Bodies[i].position, s_Bodies[i].forward, 1);
                    Decide(i, factor, now);
                }
                foreach (Transform place in s_SpawnerPlaces)
                {
                    bool awake = false;
                    foreach (GameObject player in GameObject.FindGameObjectsWithTag("Player"))
                        awake |= Vector3.Distance(player.transform.position, place.position) < place.localScale.x;
                    int live = 0;
                    if (awake)
                        foreach (GameObject spawned in s_Spawned)
                            if (spawned)
                                ++live;
                }
                FindControllers();
                for (int i = 0; i < Characters; ++i)
                    Decide(i, factor, now);
            }
            return s_AIUpdates.Count;
        }

        static void FindControllers() { ScriptBehaviour.FindObjectsOfType(typeof(AICharacterController)); }

        // A car in the air above nothing: four wheels, two bars, four models.
        public static bool SetupCar()
        {
            var body = new GameObject("Benchmark Car");
            body.transform.position = new Vector3(500, 20, 500);
            body.AddComponent<BoxCollider>();
            s_CarBody = body.AddComponent<Rigidbody>();
            body.AddComponent<AudioSource>();
            var wheels = new WheelCollider[4];
            s_WheelModels = new Transform[4];
            var updates = new List<Component>();
            for (int i = 0; i < 4; ++i)
            {
                var wheel = new GameObject("Wheel " + i);
                wheel.transform.SetParent(body.transform, false);
                wheel.transform.localPosition = new Vector3(i % 2 == 0 ? -0.9f : 0.9f, -0.2f, i < 2 ? 1.4f : -1.4f);
                wheels[i] = wheel.AddComponent<WheelCollider>();
                var model = new GameObject("Model " + i);
                model.transform.SetParent(body.transform, false);
                model.AddComponent<WheelAlignment>().CorrespondingCollider = wheels[i];
                s_WheelModels[i] = model.transform;
                updates.Add(model.GetComponent<WheelAlignment>());
            }
            var com = new GameObject("COM");
            com.transform.SetParent(body.transform, false);
            var skid = new GameObject("Skid");
            skid.transform.SetParent(body.transform, false);
            s_Car = body.AddComponent<CarControl>();
            s_Car.Wheel_FL = wheels[0];
            s_Car.Wheel_FR = wheels[1];
            s_Car.Wheel_RL = wheels[2];
            s_Car.Wheel_RR = wheels[3];
            s_Car.GearRatio = new[] { 4.3f, 2.5f, 1.7f, 1.2f, 0.9f };
            s_Car.COM = com.transform;
            s_Car.skidAudio = skid.AddComponent<AudioSource>();
            Start(s_Car);
            s_CarUpdates.Add(Message(s_Car, "Update"));
            for (int axle = 0; axle < 2; ++axle)
            {
                AntiRoll bar = body.AddComponent<AntiRoll>();
                bar.WheelL = wheels[2 * axle];
                bar.WheelR = wheels[2 * axle + 1];
                Start(bar);
                s_CarUpdates.Add(Message(bar, "FixedUpdate"));
            }
            foreach (Component model in updates)
                s_CarUpdates.Add(Message(model, "Update"));
            return s_Car.ConfigurationFault() == null && !s_CarUpdates.Contains(null);
        }

        public static int CarStepsOurs(int steps)
        {
            for (int s = 0; s < steps; ++s)
            {
                s_Car.Controller(new Vector2(0.3f, 1), false);
                for (int i = 0; i < s_CarUpdates.Count; ++i)
                    s_CarUpdates[i]();
            }
            return s_CarUpdates.Count;
        }

        // The same engine calls as a plain loop: the body's state, the
        // wheels' torques, brakes and steering, the skid test, the bars'
        // ground hits and forces and the models' rays and poses.
        public static int CarStepsPeer(int steps)
        {
            WheelCollider[] wheels = { s_Car.Wheel_FL, s_Car.Wheel_FR, s_Car.Wheel_RL, s_Car.Wheel_RR };
            for (int s = 0; s < steps; ++s)
            {
                s_CarBody.isKinematic = false;
                float velocity = s_CarBody.velocity.magnitude;
                s_CarBody.drag = velocity / 100;
                float rpm = (wheels[0].rpm + wheels[1].rpm) * 0.5f * 4.3f;
                s_Car.skidAudio.pitch = Mathf.Min(Mathf.Abs(rpm / 3000) + 1, 2);
                wheels[0].steerAngle = 3;
                wheels[1].steerAngle = 3;
                wheels[2].motorTorque = 600 / 4.3f;
                wheels[3].motorTorque = 600 / 4.3f;
                wheels[2].brakeTorque = 0;
                wheels[3].brakeTorque = 0;
                WheelHit hit;
                wheels[3].GetGroundHit(out hit);
                s_Car.skidAudio.enabled = Mathf.Abs(hit.sidewaysSlip) > 10;
                wheels[0].brakeTorque = 0;
                wheels[1].brakeTorque = 0;
                for (int axle = 0; axle < 2; ++axle)
                {
                    WheelCollider left = wheels[2 * axle], right = wheels[2 * axle + 1];
                    bool groundedL = left.GetGroundHit(out hit);
                    float travelL = groundedL ? (-left.transform.InverseTransformPoint(hit.point).y - left.radius) /
                                                    left.suspensionDistance
                                              : 1;
                    bool groundedR = right.GetGroundHit(out hit);
                    float travelR = groundedR ? (-right.transform.InverseTransformPoint(hit.point).y - right.radius) /
                                                    right.suspensionDistance
                                              : 1;
                    float force = (travelL - travelR) * 5000;
                    if (groundedL)
                        s_CarBody.AddForceAtPosition(left.transform.up * -force, left.transform.position);
                    if (groundedR)
                        s_CarBody.AddForceAtPosition(right.transform.up * force, right.transform.position);
                }
                for (int i = 0; i < 4; ++i)
                {
                    WheelCollider wheel = wheels[i];
                    Transform frame = wheel.transform;
                    Vector3 centre = frame.TransformPoint(wheel.center);
                    RaycastHit ray;
                    Transform model = s_WheelModels[i];
                    if (Physics.Raycast(centre, -frame.up, out ray, wheel.suspensionDistance + wheel.radius))
                        model.position = ray.point + frame.up * wheel.radius;
                    else
                        model.position = centre - frame.up * wheel.suspensionDistance;
                    model.rotation = frame.rotation * Quaternion.Euler(s_Spin[i], wheel.steerAngle, 0);
                    s_Spin[i] += wheel.rpm * 6 * Time.deltaTime;
                    wheel.GetGroundHit(out hit);
                }
            }
            return s_CarUpdates.Count;
        }
    }
}
