using VantuEngine;

// Which wheels the engine drives.
public enum MotorType
{
    Rear = 0,
    Front = 1,
    FourWheel = 2,
}

// The car's drive model over four wheel colliders: gears, engine torque,
// brakes, steering and the engine sound. The host (or the offline game)
// simulates; clients follow kinematically with the host's engine state.
public class CarControl : ScriptBehaviour
{
    public MotorType Type = MotorType.Rear;
    public WheelCollider Wheel_FL;
    public WheelCollider Wheel_FR;
    public WheelCollider Wheel_RL;
    public WheelCollider Wheel_RR;
    public float[] GearRatio = new float[0];
    public int CurrentGear;
    public float EngineTorque = 600;
    public float MaxEngineRPM = 3000;
    public float MinEngineRPM = 1000;
    public float SteerAngle = 10;
    public Transform COM;
    public float Speed;
    public float maxSpeed = 150;
    public AudioSource skidAudio;
    public float EngineRPM;
    float motorInput;
    public NetworkView networkViewer;
    Vector2 inputAxis;
    bool inputBrake;
    public float steerAngleTemp;
    Rigidbody body;
    AudioSource engineAudio;
    bool reported;

    void Awake() { networkViewer = GetComponent<NetworkView>(); }

    void Start()
    {
        body = GetComponent<Rigidbody>();
        engineAudio = GetComponent<AudioSource>();
        if (body && COM)
        {
            Vector3 local = COM.localPosition, scale = transform.localScale;
            body.centerOfMass = new Vector3(local.x * scale.x, local.y * scale.y, local.z * scale.z);
        }
    }

    // What keeps the car from driving, or null.
    public string ConfigurationFault()
    {
        if (!Wheel_FL || !Wheel_FR || !Wheel_RL || !Wheel_RR)
            return "a wheel collider is missing";
        if (GearRatio == null || GearRatio.Length == 0)
            return "it has no gear ratios";
        if (CurrentGear < 0 || CurrentGear >= GearRatio.Length)
            return "its current gear " + CurrentGear + " is not among its " + GearRatio.Length + " gear ratios";
        if (!COM)
            return "it has no centre-of-mass marker";
        if (!skidAudio)
            return "it has no skid audio source";
        if (!body)
            return "it has no rigid body";
        if (!engineAudio)
            return "it has no engine audio source";
        return null;
    }

    // A bad configuration is reported once, not every frame.
    bool Configured()
    {
        string fault = ConfigurationFault();
        if (fault == null)
            return true;
        if (!reported)
            Debug.LogError("The car " + gameObject.name + " cannot drive: " + fault);
        reported = true;
        return false;
    }

    public void Controller(Vector2 input, bool brake)
    {
        inputAxis = input;
        inputBrake = brake;
    }

    public float EnginePitch
    {
        get {
            return engineAudio ? engineAudio.pitch : 0;
        }
    }

    void Update()
    {
        if (!Configured())
            return;
        if (Network.isClient)
        {
            body.isKinematic = true;
            Wheel_FL.steerAngle = steerAngleTemp;
            Wheel_FR.steerAngle = steerAngleTemp;
            return;
        }
        body.isKinematic = false;
        float velocity = body.velocity.magnitude;
        Speed = velocity * 3.6f;
        body.drag = velocity / 100;
        EngineRPM = (Wheel_FL.rpm + Wheel_FR.rpm) * 0.5f * GearRatio[CurrentGear];
        ShiftGears();
        motorInput = inputAxis.y;
        float pitch = Mathf.Abs(EngineRPM / MaxEngineRPM) + 1;
        if (pitch > 2)
            pitch = 2;
        engineAudio.pitch = pitch;
        steerAngleTemp = SteerAngle * inputAxis.x;
        Wheel_FL.steerAngle = steerAngleTemp;
        Wheel_FR.steerAngle = steerAngleTemp;
        if (Speed > maxSpeed)
        {
            Wheel_FL.motorTorque = 0;
            Wheel_FR.motorTorque = 0;
            Wheel_RL.motorTorque = 0;
            Wheel_RR.motorTorque = 0;
        }
        else
        {
            float torque = inputAxis.y * EngineTorque / GearRatio[CurrentGear];
            if (Type != MotorType.Front)
            {
                Wheel_RL.motorTorque = torque;
                Wheel_RR.motorTorque = torque;
            }
            if (Type != MotorType.Rear)
            {
                Wheel_FL.motorTorque = torque;
                Wheel_FR.motorTorque = torque;
            }
        }
        float rearBrake = motorInput <= 0 ? 30 : 0;
        Wheel_RL.brakeTorque = rearBrake;
        Wheel_RR.brakeTorque = rearBrake;
        WheelHit hit;
        Wheel_RR.GetGroundHit(out hit);
        skidAudio.enabled = Mathf.Abs(hit.sidewaysSlip) > 10;
        float frontBrake = inputBrake ? 100 : 0;
        Wheel_FL.brakeTorque = frontBrake;
        Wheel_FR.brakeTorque = frontBrake;
        inputAxis = Vector2.zero;
        inputBrake = false;
        if (Network.isServer && networkViewer)
            networkViewer.RPC("engineUpdate", RPCMode.Others, pitch, steerAngleTemp, Wheel_FL.motorTorque,
                              Wheel_FR.motorTorque, Wheel_RL.motorTorque, Wheel_RR.motorTorque);
    }

    // Up: the lowest gear that brings the engine under its maximum; down:
    // the highest that keeps it over its minimum. Both test the speed the
    // engine had before shifting.
    public void ShiftGears()
    {
        float rpm = EngineRPM;
        if (rpm >= MaxEngineRPM)
        {
            for (int i = 0; i < GearRatio.Length; ++i)
            {
                if (Wheel_FL.rpm * GearRatio[i] < MaxEngineRPM)
                {
                    CurrentGear = i;
                    break;
                }
            }
        }
        if (rpm <= MinEngineRPM)
        {
            for (int i = GearRatio.Length - 1; i >= 0; --i)
            {
                if (Wheel_FL.rpm * GearRatio[i] > MinEngineRPM)
                {
                    CurrentGear = i;
                    break;
                }
            }
        }
    }

    [RPC]
    void engineUpdate(float pitch, float steerAngle, float w_FL, float w_FR, float w_RL, float w_RR,
                      NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "engineUpdate"))
            ReceiveEngine(pitch, steerAngle, w_FL, w_FR, w_RL, w_RR);
    }

    public void ReceiveEngine(float pitch, float steerAngle, float w_FL, float w_FR, float w_RL, float w_RR)
    {
        if (!Configured())
            return;
        engineAudio.pitch = pitch > 2 ? 2 : pitch;
        Wheel_FL.motorTorque = w_FL;
        Wheel_FR.motorTorque = w_FR;
        Wheel_RL.motorTorque = w_RL;
        Wheel_RR.motorTorque = w_RR;
        steerAngleTemp = steerAngle;
    }
}
